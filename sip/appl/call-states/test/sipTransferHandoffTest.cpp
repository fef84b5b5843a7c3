// Transfer hand-off: when a REFER is handed to the other leg, the
// transparent headers and their encoding, the FACILITY a REFER, NOTIFY or
// response of the peer becomes, the responses sent to the peer, and the
// rewriting of Refer-To and Referred-By for this leg.
#include "sipPrecedenceSettings.h"
#include "UceFacility.h"
#include "sipDialogBase.h"
#include "sipEventData.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTransactionBase.h"
#include "sipTransferHandoff.h"
#include "sipNNIAppl.h"
#include "UceSetup.h"
#include "sipUtils.h"
#include "transParamPdu.h"
#include "XlaEpInfo.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipRPriority.h"
#include "sipTrace.h"

namespace
{
using cHandoffTest = cSipStateTest;
namespace th = sipTransferHandoff;

// Builds the peer's in-dialog requests for these tests. The Via branch `z9hG4bK-h1` and the CSeq
// number 7 are fixed, and later checks rely on both: the branch has to turn up in `m_topViaBranch`
// and the 7 in `m_handoffToken`. Each header passed in `extra` must end with its own CRLF, because
// Content-Length is appended straight after it.
std::unique_ptr<sip_msg_struct_t> peerRequest(const std::string& method, const std::string& callId,
                                              const std::string& extra, const std::string& body = "")
{
    // Content-Length is counted from the body, so the parsed request is consistent for whatever
    // text a test passes. The sipfrag "SIP/2.0 200 OK" with its CRLF gives 16, and no body gives
    // 0.
    return siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-h1\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                 "Call-ID: " + callId + "\r\nCSeq: 7 " + method + "\r\n" + extra +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// A hand-off FACILITY the engine got: its response code, method token,
// transparent set and body item.
struct sHandoffFacility
{
    // Zero marks a request travelling to the other leg; a response carries the SIP status code,
    // such as 202 or 500.
    int32_t responseCode = 0;
    int32_t facilityType = 0;
    // The numeric token of the SIP method. The tests below use 168 for REFER, 164 for NOTIFY and
    // 161 for INFO. It stays 0 when the message has no usable method item, so a missing item fails
    // a comparison with any of these.
    uint64_t method = 0;
    // Kept apart from the map so that a FACILITY without a transparent item can be told from one
    // with content, as the response tests need.
    bool hasSet = false;
    std::map<uint32_t, std::string> set;
    bool hasBody = false;
    std::string body;
};

// Turns the raw bytes of an engine message back into fields a test can compare. It returns false,
// with `out` untouched, when the message is not a FACILITY. The texts are copied into `out`
// because the item pointers lead into the local `fac`, which is gone on return.
bool readFacility(const sEngineMsg& m, sHandoffFacility& out)
{
    if (m.messageId() != UCE_MSGTYPE_FACILITY)
        return false;
    auto fac = std::make_unique<cUceFacility>();
    // The message may be shorter than the full structure, since only the used part of the item
    // area is sent. The smaller of the two sizes keeps the copy inside both the received body and
    // the structure.
    std::memcpy(static_cast<void*>(fac.get()), m.body.data(), std::min(m.body.size(), sizeof(*fac)));
    out.responseCode = fac->m_responseCode;
    out.facilityType = fac->m_facilityCallInfoType;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The token is taken only when the item is exactly eight bytes long, so a shorter or longer
    // item can neither fill it partly nor overrun it.
    if (fac->m_pduInfo.getTLV(cUcePduInfo::PDU_TYPE_10, &length, &data) == PDU_OK && length == sizeof out.method)
        std::memcpy(&out.method, data, sizeof out.method);
    cSipTransParamPDU set;
    out.hasSet = readTransParamPDU(&fac->m_pduInfo, set);
    out.set = set.m_params;
    if (fac->m_pduInfo.getTLV(cUcePduInfo::PDU_TRANSIT_BODY, &length, &data) == PDU_OK)
    {
        out.hasBody = true;
        // Assigned by length and not as a C string, so a body with a zero byte in it would be
        // compared in full.
        out.body.assign(reinterpret_cast<const char*>(data), length);
    }
    return true;
}
} // namespace

TEST(HandoffParams, HeaderEntriesJoinAndTheSetEncodesInKeyOrder)
{
    // Shows the two ways entries with the same key are joined. `addHeaderEntry` is given name and
    // value apart and appends a further value to the one header line after a comma, while `add`
    // takes the finished line and puts the second one below the first with a CRLF.
    cSipTransParamPDU set;
    th::addHeaderEntry(set, th::kParamEvent, "Event", "refer;id=3");
    th::addHeaderEntry(set, th::kParamEvent, "Event", "refer;id=4");
    set.add(th::kParamContentType, "Content-Type: a/b");
    set.add(th::kParamContentType, "Content-Type: c/d");
    EXPECT_EQ(set.m_params.at(0xC0000), "Event: refer;id=3, refer;id=4");
    EXPECT_EQ(set.m_params.at(0x410000), "Content-Type: a/b\r\nContent-Type: c/d");

    // Two entries of 17 and 20 characters: 4 + 2 * 8 + 18 + 21 + 1 bytes.
    cSipTransParamPDU two;
    // Inserted with the higher key first. The map sorts by key, so the encoded item must still
    // begin with 0x270000, and a result in insertion order would fail the word checks below.
    two.m_params[0x280000] = std::string(20, 'b');
    two.m_params[0x270000] = std::string(17, 'a');
    cUcePduInfo pdu;
    unsigned int length = 0;
    pdu.init(length, cUcePduInfo::kControlValue);
    // `length` is the running length of the item area: `init` sets it up and the encoder gets it
    // to add its item, so the same variable must go to both calls in this order.
    ASSERT_TRUE(th::encodeTransHeaders(two, &pdu, length));
    const uint8_t* data = nullptr;
    uint32_t itemLength = 0;
    ASSERT_EQ(pdu.getTLV(cUcePduInfo::eTLV_eSipParmTransparent, &itemLength, &data), PDU_OK);
    // The 60 bytes are five 32-bit words, 20 bytes, followed by 40 bytes of text: 17 and 20
    // characters, a semicolon after each, and one closing zero byte.
    ASSERT_EQ(itemLength, 60u);
    uint32_t words[5] = {};
    // The words are copied out because the item may start at any byte address. The first is the
    // entry count, then each entry has its key and a word with the text offset in the low 16 bits
    // and the text length in the high 16 bits.
    std::memcpy(words, data, sizeof words);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 0x270000u);
    EXPECT_EQ(words[2], 17u << 16);         // offset 0, length 17
    EXPECT_EQ(words[3], 0x280000u);
    // Offsets count from the start of the text area and not of the item. The second text starts at
    // 18 because the first takes 17 characters and its semicolon one more; the semicolon is not
    // part of either length.
    EXPECT_EQ(words[4], 18u | (20u << 16));  // offset 18, length 20
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + 20, 40), std::string(17, 'a') + ";" +
                                                                            std::string(20, 'b') + ";" +
                                                                            std::string(1, '\0'));
}

// The endpoint's attribute is the first condition, and either the subscriber bit or the
// system-wide selective transfer setting must join it. The third row has the attribute alone and
// the fourth has both others without it, so neither half is enough for a hand-off.
TEST_F(cHandoffTest, ReferIsHandedOffOnlyForAProvisionedSubscriberOrSelectiveTransfer)
{
    struct sCase
    {
        bool attribute;
        bool subscriber;
        bool selective;
        bool handoff;
    };
    const sCase cases[] = {
        {true, true, false, true},
        {true, false, true, true},
        {true, false, false, false},
        {false, true, true, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(n);
        // The counter gives each row its own Call-ID, so no row works on the context of an earlier
        // one.
        cSipContext* ctx = newCall("mode" + std::to_string(n++) + "@h");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_xlaEpAttrTransferHandoff = c.attribute ? 1 : 0;
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        sipControl.m_selectiveTransfer = c.selective;
        auto refer = peerRequest("REFER", ctx->getCallId(), "Refer-To: <sip:4711@10.0.0.9>\r\n");
        EXPECT_EQ(th::isHandoffTransfer(*ctx, *refer->pSipObject), c.handoff);
    }
    // `sipControl` is shared by all tests in the process, so the setting is put back for those
    // that follow.
    sipControl.m_selectiveTransfer = false;
}

// The hand-off attribute is bit 6 of the third attribute word of the
// endpoint's translation data, copied into the call for every reply: a
// subscriber's REFER then travels as a hand-off FACILITY; without the bit
// (other bits of the word set or not) it is a transfer request.
TEST_F(cHandoffTest, TheEndpointDataDecidesWhetherAReferIsHandedOff)
{
    struct sCase
    {
        const char* name;
        uint32_t attributes3;
        int32_t accountAuth;
        bool handoff;
    };
    // 0x40 is bit 6. The third row sets its neighbours, bits 5 and 7, and bit 13 as well, so a
    // test of the wrong bit would show up as a hand-off. The two hand-off rows differ in the kind
    // of account, 1 or 2, and both count as a subscriber.
    const sCase cases[] = {
        {"hand-off attribute", 0x40, 1, true},
        {"hand-off attribute, endpoint-based account", 0x40, 2, true},
        {"other attributes only", 0x20 | 0x2000 | 0x80, 2, false},
        {"no attribute", 0, 1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string("epdata-") + c.name + "@h");
        ASSERT_NE(ctx, nullptr);
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_accountAuth = c.accountAuth;
        reply.m_attributes3 = c.attributes3;
        ctx->setTransferHandoffAttributes(reply);
        // Checked before the REFER goes in: with the subscriber bit set in all rows, the attribute
        // is the one condition left that can change the outcome.
        ASSERT_EQ(ctx->m_bits.m_wibSubscriber, 1u);
        auto refer = peerRequest("REFER", ctx->getCallId(), "Refer-To: <sip:4711@10.0.0.9>\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        EXPECT_EQ(m.messageId(), c.handoff ? UCE_MSGTYPE_FACILITY : UCE_MSGTYPE_MWC_INFO);
        EXPECT_EQ(ctx->m_bits.m_transferHandoff, c.handoff ? 1u : 0u);
        // Drains what the REFER left in the engine queue and in the recording application, so that
        // the first message read in the next row belongs to that row.
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
}

TEST_F(cHandoffTest, HandedOffReferGoesToTheOtherLegAsAFacility)
{
    cSipContext* ctx = completedCall("refer@h");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_xlaEpAttrTransferHandoff = 1;
    auto refer = peerRequest("REFER", ctx->getCallId(),
                             "Refer-To: <sip:4711@10.0.0.9>\r\nReferred-By: <sip:2002@10.0.0.2>\r\n");
    // Through the REFER action: no transfer request, the call waits for
    // the other leg's answer.
    EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    sHandoffFacility fac;
    ASSERT_TRUE(readFacility(m, fac));
    // The engine message must come out as a whole number of 32-bit words, whatever the lengths of
    // the header texts in it.
    EXPECT_EQ(m.body.size() % 4, 0u);
    EXPECT_EQ(fac.facilityType, UCE_FACILITY_TYPE_TRANSFER_HANDOFF);
    EXPECT_EQ(fac.responseCode, 0);
    EXPECT_EQ(fac.method, 168u);
    ASSERT_TRUE(fac.hasSet);
    // The transparent texts are whole header lines, name included, and are still as the endpoint
    // wrote them. Fitting them to a dialog is left to the leg that receives the FACILITY, as its
    // transport and address are the ones that count.
    EXPECT_EQ(fac.set, (std::map<uint32_t, std::string>{{0x270000, "Refer-To: <sip:4711@10.0.0.9>"},
                                                         {0x280000, "Referred-By: <sip:2002@10.0.0.2>"}}));
    EXPECT_FALSE(fac.hasBody);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 1u);
    // The CSeq number of the REFER, 7 from `peerRequest`, is remembered. A NOTIFY that is later
    // sent to this endpoint gets it as the `id` of its Event header, which is how the endpoint
    // matches it to its REFER.
    EXPECT_EQ(ctx->m_handoffToken, 7u);
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
    // A slot of 0 or more means the timer is running. It guards the wait for the other leg's
    // answer and has to be stopped when that answer arrives.
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_REFERACK), 0);
}

TEST_F(cHandoffTest, AHandedOffReferWithReplacesGoesToTheOtherLegWithoutLookingForTheReplacedCall)
{
    cSipContext* ctx = completedCall("refer-replaces@h");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_xlaEpAttrTransferHandoff = 1;
    auto refer = peerRequest("REFER", ctx->getCallId(),
                             "Refer-To: <sip:4711@10.0.0.9?Replaces=nocall%4010.0.0.9%3Bto-tag%3D1>\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    sHandoffFacility fac;
    ASSERT_TRUE(readFacility(m, fac));
    EXPECT_EQ(fac.method, 168u);
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 1u);
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
    // No response to the endpoint has been sent at this point, so the unknown call did not lead to
    // a refusal on this leg.
    EXPECT_TRUE(m_appl.m_out.empty());
}

TEST_F(cHandoffTest, NotifyCarriesItsHeadersAndBodyAndOtherMethodsEndTheMode)
{
    cSipContext* ctx = newCall("notify@h");
    ASSERT_NE(ctx, nullptr);
    // The mode bit is set directly, which stands for a REFER handed off earlier and lets the test
    // start with the NOTIFY.
    ctx->m_bits.m_transferHandoff = 1;
    auto notify = peerRequest("NOTIFY", ctx->getCallId(),
                              "Event: refer;id=7\r\nSubscription-State: active\r\nContent-Type: message/sipfrag\r\n",
                              "SIP/2.0 200 OK\r\n");
    // Starts at -1 so that the 0 expected below proves the call wrote the result itself.
    int error = -1;
    EXPECT_EQ(th::processNetworkRequest(*notify->pSipObject, *ctx, error), th::kConsumed);
    EXPECT_EQ(error, 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    sHandoffFacility fac;
    ASSERT_TRUE(readFacility(m, fac));
    EXPECT_EQ(fac.method, 164u);
    EXPECT_EQ(fac.set, (std::map<uint32_t, std::string>{{0xC0000, "Event: refer;id=7"},
                                                         {0x1C0000, "Subscription-State: active"},
                                                         {0x410000, "Content-Type: message/sipfrag"}}));
    ASSERT_TRUE(fac.hasBody);
    EXPECT_EQ(fac.body, "SIP/2.0 200 OK\r\n");
    // A NOTIFY leaves the mode on, since several of them can follow one REFER while the transfer
    // makes progress.
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 1u);

    // A BYE belongs to the call and not to the transfer. It switches the mode off, is reported as
    // not consumed so that normal handling goes on, and sends nothing to the other leg.
    auto bye = peerRequest("BYE", ctx->getCallId(), "");
    EXPECT_EQ(th::processNetworkRequest(*bye->pSipObject, *ctx, error), th::kNotConsumed);
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 0u);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cHandoffTest, AHandedOffRequestLeavesItsViaBranchAsTheLegsLastRequestBranch)
{
    cSipContext* ctx = newCall("branch@h");
    ASSERT_NE(ctx, nullptr);
    // Seeded with another branch, so that the check below can tell a stored branch from one that
    // was never touched.
    std::snprintf(ctx->m_topViaBranch, sizeof ctx->m_topViaBranch, "%s", "z9hG4bK-invite");
    ctx->m_bits.m_transferHandoff = 1;
    int error = -1;
    auto notify = peerRequest("NOTIFY", ctx->getCallId(), "Event: refer\r\nSubscription-State: active\r\n");
    EXPECT_EQ(th::processNetworkRequest(*notify->pSipObject, *ctx, error), th::kConsumed);
    EXPECT_EQ(error, 0);
    // A consumed request does not reach the application, so the hand-off code has to record the
    // branch itself. It comes from the Via line that `peerRequest` writes.
    EXPECT_STREQ(ctx->m_topViaBranch, "z9hG4bK-h1");
    sEngineMsg m;
    EXPECT_TRUE(nextEngineMessage(m));

    // A request of another method ends the mode and is the application's:
    // the branch is left to it.
    std::snprintf(ctx->m_topViaBranch, sizeof ctx->m_topViaBranch, "%s", "z9hG4bK-invite");
    auto bye = peerRequest("BYE", ctx->getCallId(), "");
    EXPECT_EQ(th::processNetworkRequest(*bye->pSipObject, *ctx, error), th::kNotConsumed);
    EXPECT_STREQ(ctx->m_topViaBranch, "z9hG4bK-invite");
}

TEST_F(cHandoffTest, ResponsesOfThePeerAndToThePeer)
{
    cSipContext* ctx = newCall("resp@h");
    ASSERT_NE(ctx, nullptr);
    struct sCase
    {
        int code;
        const char* method;
        uint64_t token;
    };
    // The token can only come from the method in the CSeq header, as a status line names none: "9
    // REFER" gives 168 and "9 NOTIFY" gives 164. The 180 shows that provisional responses are
    // passed on as well as final ones.
    for (const sCase& c : {sCase{202, "REFER", 168}, sCase{180, "NOTIFY", 164}})
    {
        auto resp = siptest::parsedRecord("SIP/2.0 " + std::to_string(c.code) + " X\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-x\r\n"
                                          "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2002@10.0.0.2>;tag=b\r\n"
                                          "Call-ID: resp@h\r\nCSeq: 9 " + std::string(c.method) +
                                          "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(th::processNetworkResponse(*resp->pSipObject, *ctx), th::kConsumed);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        sHandoffFacility fac;
        ASSERT_TRUE(readFacility(m, fac));
        EXPECT_EQ(fac.responseCode, c.code);
        EXPECT_EQ(fac.method, c.token);
        // These responses have no header that is carried over, and then the FACILITY has no
        // transparent item at all instead of an empty one.
        EXPECT_FALSE(fac.hasSet);
    }
    // Codes map to the send event of their class; above 699 nothing goes.
    th::sendNetworkResponse(99, 168, *ctx, "");
    th::sendNetworkResponse(500, 168, *ctx, "Warning: x\r\n");
    th::sendNetworkResponse(700, 168, *ctx, "");
    // Three calls leave two events. Code 99 lies below 200 and goes out as a 1XX, 500 goes out as
    // a 5XX, and 700 is dropped without an event.
    ASSERT_EQ(m_appl.m_out.size(), 2u);
    EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eSend1XX);
    EXPECT_EQ(m_appl.m_out[1].event, cSipEvent::eSend5XX);
    EXPECT_EQ(m_appl.m_out[1].method, "REFER");
}

TEST_F(cHandoffTest, ReferToTakesThisLegsTransportAndDialog)
{
    // The replaced call's other leg: its dialog names the target here.
    cSipContext* replaced = newCall("abc@h");
    cSipContext* peer = newCall("peer-leg@h");
    ASSERT_NE(replaced, nullptr);
    ASSERT_NE(peer, nullptr);
    // This link leads from the call named in Replaces to the leg whose dialog has to be named
    // instead. The endpoint knows the call by this system's Call-ID, while the transfer target
    // knows only the dialog it shares with the peer leg.
    replaced->m_peerCtxIndex = peer->getIndex();
    cSipDialogBase peerDialog;
    peerDialog.setCallId("dlg-1");
    peerDialog.setLocalTag("L1");
    peerDialog.setRemoteTag("R1");
    // As server of the dialog this side is the To party, so its local tag L1 becomes the to-tag
    // and the remote tag R1 the from-tag.
    peerDialog.setFlag(DLG_IS_SERVER, true);
    peer->setApplicationDialog(&peerDialog);

    cSipContext* ctx = newCall("leg@h");
    ASSERT_NE(ctx, nullptr);
    m_dialog.m_transportType = WIB_TT_TLS;
    ctx->setApplicationDialog(&m_dialog);
    struct sCase
    {
        const char* name;
        std::string in;
        bool ok;
        std::string out;
    };
    // The parameter name keeps its spelling while the value is replaced by the dialog's in lower
    // case, even where only the case differs. In Replaces the Call-ID is unescaped before the
    // lookup, so `abc@h` and `abc%40h` find the same call. The tags of the incoming text, 1 and 2,
    // are dropped in favour of the peer dialog's own. An unknown call makes the whole rewrite
    // fail.
    const sCase cases[] = {
        {"transport as written, value of the dialog", "Refer-To: <sip:x@h;TRANSPORT=TCP>", true,
         "Refer-To: <sip:x@h;TRANSPORT=tls>"},
        {"same transport", "Refer-To: <sip:x@h;transport=tls>", true, "Refer-To: <sip:x@h;transport=tls>"},
        {"same transport in upper case", "Refer-To: <sip:x@h;transport=TLS>", true,
         "Refer-To: <sip:x@h;transport=tls>"},
        {"replaces, upper-case escapes", "Refer-To: <sip:x@h?Replaces=abc@h%3Bto-tag%3D1%3Bfrom-tag%3D2>", true,
         "Refer-To: <sip:x@h?Replaces=dlg-1%3bfrom-tag%3dR1%3bto-tag%3dL1>"},
        // The Call-ID's "@" escaped as a URI header carries it.
        {"replaces with an escaped Call-ID", "Refer-To: <sip:x@h?Replaces=abc%40h%3Bto-tag%3D1%3Bfrom-tag%3D2>", true,
         "Refer-To: <sip:x@h?Replaces=dlg-1%3bfrom-tag%3dR1%3bto-tag%3dL1>"},
        {"replaces of no call here", "Refer-To: <sip:x@h?Replaces=nobody%3Bto-tag%3D1>", false, ""},
        {"nothing to change", "Refer-To: <sip:x@h>", true, "Refer-To: <sip:x@h>"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The header is rewritten in place, so each row works on a copy. After a failure the text
        // is not checked, and a caller should not use it.
        std::string text = c.in;
        EXPECT_EQ(th::modifyReferToHdr(text, *ctx), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(text, c.out);
        }
    }
    // Both dialogs are taken off before the test ends, because `peerDialog` is a local that the
    // context outlives.
    ctx->setApplicationDialog(nullptr);
    peer->setApplicationDialog(nullptr);
}

TEST(HandoffText, ReplacesValueOfADialogAndReferredByHost)
{
    struct sCase
    {
        bool server;
        const char* local;
        const char* remote;
        const char* value;
    };
    // The from-tag is the tag of the side that opened the dialog: the remote one when this side is
    // the server, the local one when it is the client. With no remote tag yet, the to-tag part is
    // left out altogether and not written empty. Separators are already escaped, `%3b` for ";" and
    // `%3d` for "=".
    const sCase cases[] = {
        {true, "L", "R", "cid%3bfrom-tag%3dR%3bto-tag%3dL"},
        {false, "L", "R", "cid%3bfrom-tag%3dL%3bto-tag%3dR"},
        {false, "L", "", "cid%3bfrom-tag%3dL"},
    };
    for (const sCase& c : cases)
    {
        cSipDialogBase dialog;
        dialog.setCallId("cid");
        dialog.setLocalTag(c.local);
        dialog.setRemoteTag(c.remote);
        dialog.setFlag(DLG_IS_SERVER, c.server);
        std::string value;
        EXPECT_TRUE(th::getReplacesParamFromDialog(dialog, value));
        EXPECT_EQ(value, c.value);
    }
    // The expected host is read from the running configuration, so the test does not depend on the
    // address this process was set up with.
    const std::string own = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4, false);
    std::string by = "Referred-By: <sip:alice@far.example:5070;x=y>";
    // Without a dialog the IPv4 address is used. Only the host between the "@" and the port is
    // replaced; the user, port 5070 and the parameter `x=y` stay.
    EXPECT_TRUE(th::modifyReferredByHdr(by, nullptr));
    EXPECT_EQ(by, "Referred-By: <sip:alice@" + own + ":5070;x=y>");
    // This URI has no user part and so no "@" after which a host could be replaced. The header
    // stays as it is and the call still reports success.
    std::string none = "Referred-By: <sip:far.example>";
    EXPECT_TRUE(th::modifyReferredByHdr(none, nullptr));
    EXPECT_EQ(none, "Referred-By: <sip:far.example>");
}

TEST(HandoffText, ReferredByTakesTheAddressOfTheDialogsFamily)
{
    const int32_t ttud = sipCmnControl.m_ownTtudState;
    const auto& own = sipCmnControl.texts().addrs;
    // Saved as strings of their own, because `setVirtualAddresses` below overwrites the texts that
    // `own` refers to.
    const std::string saved[4] = {own[0].own[0].text(), own[0].own[1].text(), own[1].own[0].text(),
                                  own[1].own[1].text()};
    sipCmnControl.m_ownTtudState = 4;
    sipCmnControl.setVirtualAddresses("10.1.1.1", "fd00::11", "", "");
    cSipDialogBase dialog;
    struct sCase
    {
        int32_t addrType;
        const char* out;
    };
    const sCase cases[] = {
        {XLA::CONTACT_ADDR_IPV6, "Referred-By: <sip:alice@fd00::11:5070>"},
        {XLA::CONTACT_ADDR_IPV4, "Referred-By: <sip:alice@10.1.1.1:5070>"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.addrType);
        // The address family of the dialog's remote target picks which of this system's own
        // addresses is written; the header text going in is the same for both rows.
        dialog.m_remoteTargetSet.m_addrType = c.addrType;
        std::string by = "Referred-By: <sip:alice@far.example:5070>";
        EXPECT_TRUE(th::modifyReferredByHdr(by, &dialog));
        EXPECT_EQ(by, c.out);
    }
    // The addresses and the state are process-wide, so both go back to their saved values for the
    // tests that come later.
    sipCmnControl.setVirtualAddresses(saved[0].c_str(), saved[1].c_str(), saved[2].c_str(), saved[3].c_str());
    sipCmnControl.m_ownTtudState = ttud;
}

namespace
{
// A hand-off FACILITY of the other leg as the process thread hands it on.
struct sFacilityIn
{
    std::unique_ptr<cUceFacility> fac = std::make_unique<cUceFacility>();
    sip_msg_struct_t rec{"", 0, 0, false};
    // Builds the message in the order the item area needs: `init` first, then each item appended
    // behind the last while `m_pduLength` grows. The length in the record is taken last of all, so
    // a test that appends another item afterwards must set it again. A null `set` or an empty
    // `body` leaves that item out.
    sFacilityIn(int32_t code, uint64_t method, const std::map<uint32_t, std::string>* set, const std::string& body)
    {
        fac->m_facilityCallInfoType = UCE_FACILITY_TYPE_TRANSFER_HANDOFF;
        fac->m_responseCode = code;
        fac->m_pduInfo.init(fac->m_pduLength, cUcePduInfo::kControlValue);
        // The token goes in as its eight raw bytes, the same form that `readFacility` expects of
        // the messages coming out.
        fac->m_pduInfo.addData(&method, sizeof method, cUcePduInfo::PDU_TYPE_10, fac->m_pduLength);
        if (set != nullptr)
        {
            cSipTransParamPDU params;
            params.m_params = *set;
            unsigned int length = fac->m_pduLength;
            EXPECT_TRUE(sipTransferHandoff::encodeTransHeaders(params, &fac->m_pduInfo, length));
            // Written back so that the body item, if there is one, is placed behind the header set
            // and not over it.
            fac->m_pduLength = length;
        }
        if (!body.empty())
            fac->m_pduInfo.addData(body.data(), static_cast<uint32_t>(body.size()), cUcePduInfo::PDU_TRANSIT_BODY,
                                   fac->m_pduLength);
        rec.m_platformMsg = VytComMsg_t{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(fac->sendLength()),
                                        fac.get()};
    }
    // The message memory belongs to `fac`, and the record only points at it. The pointer is
    // cleared here because a destructor body runs before the members are destroyed, so the record
    // no longer refers to the message when its own turn comes.
    ~sFacilityIn() { rec.m_platformMsg.data = nullptr; }
};

// What a request handed to the recording application carried.
struct sRequestSeen
{
    std::string method;
    std::string headers;
    std::string body;
    std::string notifyBody;
};

// Keeps copies of the texts of each request sent to the leg, which the plain recording application
// is not used for here. The event still goes on to the base class, so its recording and its return
// value are what they would be without this class.
class cHandoffRequestAppl : public cRecordingAppl
{
public:
    int process_event(cSipEvent& e) override
    {
        // `m_data` is an untyped pointer whose real type depends on the event id, so the cast to
        // the request type is made for this one event only.
        if (e.m_eventId == cSipEvent::eSendRequest)
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            m_requests.push_back({req->m_method, req->m_headerText, req->m_transitBody, req->m_notifyBody});
        }
        return cRecordingAppl::process_event(e);
    }
    std::vector<sRequestSeen> m_requests;
};
} // namespace

TEST_F(cHandoffTest, FacilityRequestBecomesTheRequestOfThisLeg)
{
    const std::string own = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4, false);
    const std::map<uint32_t, std::string> refer = {{0x270000, "Refer-To: <sip:x@h;transport=udp>"},
                                                   {0x280000, "Referred-By: <sip:bob@far.example>"}};
    const std::map<uint32_t, std::string> notifyWithId = {{0xC0000, "Event: refer;id=17"},
                                                          {0x410000, "Content-Type: message/sipfrag"}};
    const std::map<uint32_t, std::string> notifyNoId = {{0xC0000, "Event: refer"}};
    struct sCase
    {
        const char* name;
        uint64_t method;
        const std::map<uint32_t, std::string>* set;
        // Put into `m_handoffToken` before the FACILITY arrives. Zero means that no REFER of this
        // leg's endpoint was handed off.
        uint32_t referSequence;
        std::string body;
        const char* methodName;
        std::string headers;
    };
    // With a stored number of 3, `id=17` from the other dialog becomes `id=3`; with 0 it stays 17.
    // An Event header without an id does not gain one. The INFO row is given the REFER's header
    // set and still sends no headers, so the transparent set is used for REFER and NOTIFY and not
    // for other methods.
    const sCase cases[] = {
        // Refer-To first (key order), this leg's transport and address.
        {"refer", 168, &refer, 0, "", "REFER",
         "Refer-To: <sip:x@h;transport=tls>\r\nReferred-By: <sip:bob@" + own + ">\r\n"},
        {"notify, id of our refer", 164, &notifyWithId, 3, "SIP/2.0 100 Trying\r\n", "NOTIFY",
         "Event: refer;id=3\r\nContent-Type: message/sipfrag\r\n"},
        {"notify, no refer of ours", 164, &notifyWithId, 0, "", "NOTIFY",
         "Event: refer;id=17\r\nContent-Type: message/sipfrag\r\n"},
        {"notify without id", 164, &notifyNoId, 3, "", "NOTIFY", "Event: refer\r\n"},
        {"refer without headers", 168, nullptr, 0, "", "REFER", ""},
        {"other method", 161, &refer, 0, "", "INFO", ""},
    };
    cHandoffRequestAppl appl;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = newCall(std::string(c.name) + "@fac");
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&appl);
        m_dialog.m_transportType = WIB_TT_TLS;
        ctx->setApplicationDialog(&m_dialog);
        ctx->m_handoffToken = c.referSequence;
        appl.m_requests.clear();
        // The INFO row uses a response code of -1, the others 0. Both are taken as requests, so
        // either value leads to a request on this leg and not to an answer.
        sFacilityIn in(c.method == 161 ? -1 : 0, c.method, c.set, c.body);
        EXPECT_EQ(sipTransferHandoff::processFacility(in.rec, *ctx), 0);
        ASSERT_EQ(appl.m_requests.size(), 1u);
        EXPECT_EQ(appl.m_requests[0].method, c.methodName);
        EXPECT_EQ(appl.m_requests[0].headers, c.headers);
        EXPECT_EQ(appl.m_requests[0].body, c.body);
        // The body builder of the subscriber and keyset applications takes
        // a NOTIFY's sipfrag from the NOTIFY body.
        EXPECT_EQ(appl.m_requests[0].notifyBody, c.method == 164 ? c.body : std::string());
        // Passing on a REFER or a NOTIFY puts this leg into hand-off mode as well, so that the
        // endpoint's answers and later NOTIFYs find their way back. An INFO does not.
        EXPECT_EQ(ctx->m_bits.m_transferHandoff, c.method == 161 ? 0u : 1u);
        // The context gets the fixture's application back, because `appl` is a local of this test.
        ctx->setApplicationDialog(nullptr);
        ctx->setSipAppl(&m_appl);
    }
}

TEST_F(cHandoffTest, ProcessCoreHandsTheHandoffFacilityToTheLeg)
{
    // As the process thread gets it: a copy of the body in the record.
    const std::map<uint32_t, std::string> refer = {{0x270000, "Refer-To: <sip:x@h>"},
                                                   {0x280000, "Referred-By: <sip:bob@far.example>"}};
    sFacilityIn in(0, 168, &refer, "");
    sip_msg_struct_t rec(static_cast<const char*>(in.rec.m_platformMsg.data),
                         static_cast<unsigned long>(in.rec.m_platformMsg.length), 0, false);
    cHandoffRequestAppl appl;
    cSipContext* ctx = newCall("core@fac");
    ASSERT_NE(ctx, nullptr);
    ctx->setSipAppl(&appl);
    ctx->setApplicationDialog(&m_dialog);
    // Enters through the general handler for engine messages, so this also covers the step that
    // recognises the FACILITY type and leads it to `processFacility`.
    EXPECT_EQ(sipControl.sipHandleUceMsg(&rec, ctx, false), 0);
    ASSERT_EQ(appl.m_requests.size(), 1u);
    EXPECT_EQ(appl.m_requests[0].method, "REFER");
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 1u);
    // Not a state machine event: the call stays where it was.
    EXPECT_EQ(ctx->getCallState(), eInitial);
    ctx->setApplicationDialog(nullptr);
    ctx->setSipAppl(&m_appl);
}

TEST_F(cHandoffTest, FacilityRequestWhoseReferToCannotBeAdaptedIsRefused)
{
    cSipContext* ctx = newCall("unknown@fac");
    ASSERT_NE(ctx, nullptr);
    // No call named `nobody` exists, so the Replaces value cannot be translated and the Refer-To
    // rewrite fails.
    const std::map<uint32_t, std::string> refer = {{0x270000, "Refer-To: <sip:x@h?Replaces=nobody%3Bto-tag%3D1>"},
                                                   {0x280000, "Referred-By: <sip:bob@far.example>"}};
    sFacilityIn in(0, 168, &refer, "");
    // The result 1 reports the refusal. Nothing goes to this leg's endpoint; instead the other leg
    // gets a FACILITY with 500 and the same method token, which it can turn into the answer to its
    // own endpoint's REFER.
    EXPECT_EQ(sipTransferHandoff::processFacility(in.rec, *ctx), 1);
    EXPECT_TRUE(m_appl.m_out.empty());
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    sHandoffFacility fac;
    ASSERT_TRUE(readFacility(m, fac));
    EXPECT_EQ(fac.responseCode, 500);
    EXPECT_EQ(fac.method, 168u);
}

TEST_F(cHandoffTest, FacilityResponseAnswersThePendingRequest)
{
    cSipContext* ctx = completedCall("answer@fac");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_xlaEpAttrTransferHandoff = 1;
    auto refer = peerRequest("REFER", ctx->getCallId(), "Refer-To: <sip:4711@10.0.0.9>\r\n");
    ASSERT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
    // Removes the FACILITY that the REFER produced; this test is about the way back.
    engineMessagesSoFar();
    ASSERT_EQ(ctx->getCallState(), eCallTransfer);

    // No NOTIFY is pending: nothing is sent.
    sFacilityIn notifyAnswer(200, 164, nullptr, "");
    // The token 164 is matched with the method name of a pending transaction, and there is no
    // NOTIFY among them. The response is reported as not delivered, and the wait for the REFER's
    // answer goes on.
    EXPECT_EQ(sipTransferHandoff::processFacility(notifyAnswer.rec, *ctx), 1);
    EXPECT_TRUE(m_appl.m_out.empty());

    // The REFER is pending: its answer ends the wait.
    auto tx = std::make_unique<cSipTransactionBase>();
    std::strcpy(tx->m_method, "REFER");
    // The transaction is found through the dialog by its method name, so it has to be registered
    // before the answer comes. The dialog is given a plain pointer, which is why it is removed
    // again while `tx` still owns the object.
    m_dialog.addTransaction(tx.get());
    sFacilityIn referAnswer(202, 168, nullptr, "");
    EXPECT_EQ(sipTransferHandoff::processFacility(referAnswer.rec, *ctx), 0);
    m_dialog.removeTransaction(tx.get());
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "REFER");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 202);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    // A slot of -1 means the timer no longer runs. If it were left running, it could expire for a
    // REFER that has already been answered.
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_REFERACK), -1);
}

TEST_F(cHandoffTest, LegInHandoffPassesThePeersMessagesThroughTheApplication)
{
    cSipContext* ctx = newCall("appl@h");
    ASSERT_NE(ctx, nullptr);
    auto notify = peerRequest("NOTIFY", ctx->getCallId(), "Event: refer;id=7\r\n");
    notify->pSipCtx = ctx;
    sSipEventData data;
    data.m_msg = notify.get();
    cSipEvent request;
    request.m_eventId = cSipEvent::eRequest;
    request.m_data = &data;
    // Outside hand-off the application handles the request itself.
    EXPECT_EQ(m_appl.process_request_in_service(request), cSipBaseCallpAppl::PROCEED_NORMALLY);
    EXPECT_TRUE(engineMessagesSoFar().empty());

    ctx->m_bits.m_transferHandoff = 1;
    EXPECT_EQ(m_appl.process_request_in_service(request), th::kConsumed);
    auto ok = siptest::parsedRecord("SIP/2.0 202 Accepted\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-y\r\n"
                                    "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2002@10.0.0.2>;tag=b\r\n"
                                    "Call-ID: appl@h\r\nCSeq: 9 REFER\r\nContent-Length: 0\r\n\r\n");
    ok->pSipCtx = ctx;
    sSipEventData okData;
    okData.m_msg = ok.get();
    cSipEvent response;
    response.m_eventId = cSipEvent::e2XXResponse;
    response.m_data = &okData;
    EXPECT_EQ(m_appl.process_response_in_service(response), th::kConsumed);
    std::vector<std::pair<int32_t, uint64_t>> got;
    sEngineMsg m;
    // Stops after two messages or as soon as none is left, so a missing message shows as a
    // difference in the comparison below and not as an endless loop.
    while (got.size() < 2 && nextEngineMessage(m))
    {
        sHandoffFacility fac;
        ASSERT_TRUE(readFacility(m, fac));
        got.emplace_back(fac.responseCode, fac.method);
    }
    // The NOTIFY arrives with code 0, as a request, and the 202 with the token of the method in
    // its CSeq. The order is that in which the application got them.
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint64_t>>{{0, 164}, {202, 168}}));
    // Both data objects are locals of this test, so the events let go of them before they are
    // destroyed.
    request.m_data = nullptr;
    response.m_data = nullptr;
}

// A transfer handed off end to end: the FACILITY that the transferring
// leg builds from its endpoint's REFER reaches the other leg as the process
// core hands it over and becomes that leg's REFER, adapted to its dialog;
// the answer of that leg's endpoint comes back as a FACILITY response and
// answers the transferring endpoint.
TEST_F(cHandoffTest, AHandedOffReferTravelsToTheOtherLegAndItsAnswerBack)
{
    cSipContext* from = completedCall("rt-from@h");
    ASSERT_NE(from, nullptr);
    from->m_bits.m_xlaEpAttrTransferHandoff = 1;
    auto refer = peerRequest("REFER", from->getCallId(),
                             "Refer-To: <sip:4711@10.0.0.9;transport=udp>\r\nReferred-By: <sip:2002@10.0.0.2:5062>\r\n");
    ASSERT_EQ(deliver(from, SIP_MSG_REFER, refer.get()), 0);
    sEngineMsg request;
    ASSERT_TRUE(nextEngineMessage(request));
    ASSERT_EQ(from->getCallState(), eCallTransfer);

    cHandoffRequestAppl appl;
    // The receiving leg gets a dialog of its own. With TLS here and `transport=udp` in the REFER,
    // the result shows whose transport was used.
    cSipDialogBase legDialog;
    legDialog.m_transportType = WIB_TT_TLS;
    cSipContext* to = newCall("rt-to@h");
    ASSERT_NE(to, nullptr);
    to->setSipAppl(&appl);
    to->setApplicationDialog(&legDialog);
    // The bytes go from one leg to the other exactly as they were queued, so the encoder and the
    // decoder are tested against each other and not against a message made by hand.
    sip_msg_struct_t relayed(request.body.data(), static_cast<unsigned long>(request.body.size()), 0, false);
    EXPECT_EQ(sipControl.sipHandleUceMsg(&relayed, to, false), 0);
    ASSERT_EQ(appl.m_requests.size(), 1u);
    EXPECT_EQ(appl.m_requests[0].method, "REFER");
    const std::string own = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4, false);
    // The transport has become that of the second leg, and the Referred-By host is this system's
    // address with the endpoint's port 5062 kept.
    EXPECT_EQ(appl.m_requests[0].headers,
              "Refer-To: <sip:4711@10.0.0.9;transport=tls>\r\nReferred-By: <sip:2002@" + own + ":5062>\r\n");
    EXPECT_EQ(to->m_bits.m_transferHandoff, 1u);

    auto accepted = siptest::parsedRecord("SIP/2.0 202 Accepted\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-rt\r\n"
                                          "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2003@10.0.0.3>;tag=b\r\n"
                                          "Call-ID: rt-to@h\r\nCSeq: 1 REFER\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(th::processNetworkResponse(*accepted->pSipObject, *to), th::kConsumed);
    sEngineMsg response;
    ASSERT_TRUE(nextEngineMessage(response));
    // Stands for the REFER still open on the first leg. Without it the 202 would find no request
    // to answer, as in the NOTIFY case of the response test.
    auto pending = std::make_unique<cSipTransactionBase>();
    std::strcpy(pending->m_method, "REFER");
    m_dialog.addTransaction(pending.get());
    sip_msg_struct_t back(response.body.data(), static_cast<unsigned long>(response.body.size()), 0, false);
    EXPECT_EQ(sipControl.sipHandleUceMsg(&back, from, false), 0);
    m_dialog.removeTransaction(pending.get());
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "REFER");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 202);
    EXPECT_EQ(from->getCallState(), eCompleted);
    EXPECT_EQ(from->timerSlotOf(SIP_TIMER_REFERACK), -1);
    to->setApplicationDialog(nullptr);
    to->setSipAppl(&m_appl);
}

// An attended transfer handed off end to end: the transferring endpoint's
// REFER names the call it replaces with an escaped Replaces header (its
// Call-ID's "@" as "%40"); the other leg finds that call and sends its own
// REFER naming the dialog of this system that faces the target.
TEST_F(cHandoffTest, AHandedOffReferReplacingACallNamesThatCallsOtherDialog)
{
    cSipContext* replaced = newCall("held-call@10.0.0.2");
    cSipContext* replacedPeer = newCall("held-peer@h");
    ASSERT_NE(replaced, nullptr);
    ASSERT_NE(replacedPeer, nullptr);
    replaced->m_peerCtxIndex = replacedPeer->getIndex();
    cSipDialogBase targetDialog;
    targetDialog.setCallId("target-dlg@h");
    targetDialog.setLocalTag("L7");
    targetDialog.setRemoteTag("R7");
    // Here this side opened the dialog, so the local tag L7 becomes the from-tag and R7 the
    // to-tag, the reverse of the server case.
    targetDialog.setFlag(DLG_IS_SERVER, false);
    replacedPeer->setApplicationDialog(&targetDialog);

    cSipContext* from = completedCall("att-from@h");
    ASSERT_NE(from, nullptr);
    from->m_bits.m_xlaEpAttrTransferHandoff = 1;
    auto refer = peerRequest("REFER", from->getCallId(),
                             "Refer-To: <sip:4711@10.0.0.9?Replaces=held-call%4010.0.0.2%3Bto-tag%3Dt9%3Bfrom-tag%3Df9>"
                             "\r\n");
    ASSERT_EQ(deliver(from, SIP_MSG_REFER, refer.get()), 0);
    sEngineMsg request;
    ASSERT_TRUE(nextEngineMessage(request));

    cHandoffRequestAppl appl;
    cSipDialogBase legDialog;
    cSipContext* to = newCall("att-to@h");
    ASSERT_NE(to, nullptr);
    to->setSipAppl(&appl);
    to->setApplicationDialog(&legDialog);
    sip_msg_struct_t relayed(request.body.data(), static_cast<unsigned long>(request.body.size()), 0, false);
    EXPECT_EQ(sipControl.sipHandleUceMsg(&relayed, to, false), 0);
    ASSERT_EQ(appl.m_requests.size(), 1u);
    EXPECT_EQ(appl.m_requests[0].method, "REFER");
    // The target's dialog has taken the place of the call the endpoint named, and tags t9 and f9
    // are gone. The "@" of the new Call-ID is written plainly, while the separators between the
    // parts are escaped. The URI had no transport parameter, and none is added.
    EXPECT_EQ(appl.m_requests[0].headers,
              "Refer-To: <sip:4711@10.0.0.9?Replaces=target-dlg@h%3bfrom-tag%3dL7%3bto-tag%3dR7>\r\n");
    // Nothing went back refused.
    EXPECT_TRUE(engineMessagesSoFar().empty());
    to->setApplicationDialog(nullptr);
    to->setSipAppl(&m_appl);
    replacedPeer->setApplicationDialog(nullptr);
}

namespace
{
// Two secure-network calls of a secure-network appliance: the leg that
// gets the REFER and its peer.
class cSecureHandoffTest : public cSipStateTest
{
protected:
    void SetUp() override
    {
        // These three settings are what a secure-network hand-off reads besides the legs
        // themselves: the appliance mode, the GRUU for a rebuilt Refer-To, and the prefix by which
        // this node knows its own reference ids.
        sipCmnControl.setAsSipAppliance(true);
        sipControl.m_sipRefer_gruu = "xfer";
        sipControl.m_rfridPreTxt[0] = "own1x";
    }
    // The settings live in process-wide objects, so they are cleared before the base class takes
    // its calls down.
    void TearDown() override
    {
        sipCmnControl.setAsSipAppliance(false);
        sipControl.m_sipRefer_gruu.clear();
        sipControl.m_rfridPreTxt[0].clear();
        cSipStateTest::TearDown();
    }
    // Sets both legs to the same user agent type, since a secure hand-off looks at the peer as
    // well, and links the referring leg to its peer by context index. A null result means that a
    // context could not be had, and callers check for it first.
    cSipContext* securePair(const std::string& name)
    {
        cSipContext* peer = newCall("peer-" + name);
        cSipContext* ctx = completedCall(name);
        if (peer == nullptr || ctx == nullptr)
            return nullptr;
        peer->m_rPriority.m_uaType = 3;
        ctx->m_rPriority.m_uaType = 3;
        ctx->m_peerCtxIndex = peer->getIndex();
        return ctx;
    }
};
} // namespace

TEST_F(cSecureHandoffTest, ReferIsHandedOffWithAReferenceIdAndAGruu)
{
    struct sCase
    {
        const char* name;
        bool appliance;
        const char* referTo;
        const char* gruu;
        bool handoff;
    };
    // The first row meets all the conditions, and each of the others takes away exactly one: the
    // reference id, the GRUU or the appliance mode. Each one missing is enough to prevent the
    // hand-off.
    const sCase cases[] = {
        {"reference id and gruu", true, "<sip:4711;rfrid=far9@10.0.0.9>", "xfer", true},
        {"no reference id", true, "<sip:4711@10.0.0.9>", "xfer", false},
        {"no gruu", true, "<sip:4711;rfrid=far9@10.0.0.9>", "", false},
        {"not an appliance", false, "<sip:4711;rfrid=far9@10.0.0.9>", "xfer", false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = securePair("mode" + std::to_string(n++) + "@sec");
        ASSERT_NE(ctx, nullptr);
        // Set after the pair is created, so only the decision itself runs under the row's
        // settings.
        sipCmnControl.setAsSipAppliance(c.appliance);
        sipControl.m_sipRefer_gruu = c.gruu;
        auto refer = peerRequest("REFER", ctx->getCallId(), std::string("Refer-To: ") + c.referTo + "\r\n");
        EXPECT_EQ(th::isHandoffTransfer(*ctx, *refer->pSipObject), c.handoff);
        // The check does more than return a value: it also notes on the context that this is a
        // secure hand-off.
        EXPECT_EQ(ctx->m_asSipHandoff, c.handoff ? 1u : 0u);
    }
}

// The secure-network hand-off decided from both legs' endpoint data, as the
// context set-up takes it: an endpoint-based account whose AS-SIP interface
// attribute is set makes a leg an AS-SIP trunk. Only a REFER between two
// such legs with a transfer reference is handed off; between two of them
// without one it says why not; with an ordinary peer it stays a transfer of
// this system (blind, as the AS-SIP side asks), and every REFER says what
// was decided.
TEST_F(cSecureHandoffTest, BothLegsEndpointDataDecideASecureHandoff)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-secure-handoff-").c_str(), 1);
    // Reopened so that the trace follows the directory just set, which this test reads back.
    OpRttReopen();
    constexpr uint32_t kAsSipInterface = 1u << 3;  // of the fourth attribute word
    struct sLeg
    {
        int32_t accountAuth;
        uint32_t attributes4;
    };
    struct sCase
    {
        const char* name;
        sLeg own;
        sLeg peer;
        const char* referTo;
        bool handoff;
        bool notPossibleLine;
        uint32_t blindAsSip;  // the REFER's AS-SIP transfer mark when not handed off
    };
    // Account kind 2 with the interface bit makes a trunk. The second row has two trunks but no
    // `rfrid`, and only there is the "not possible" line expected. In the third the peer has the
    // bit but account kind 1, and in the fourth the referring leg lacks the bit, so neither pair
    // qualifies.
    const sCase cases[] = {
        {"two AS-SIP trunks", {2, kAsSipInterface}, {2, kAsSipInterface}, "<sip:4711;rfrid=far9@10.0.0.9>", true,
         false, 0},
        {"two AS-SIP trunks, no reference", {2, kAsSipInterface}, {2, kAsSipInterface}, "<sip:4711@10.0.0.9>",
         false, true, 0},
        {"peer a subscriber", {2, kAsSipInterface}, {1, kAsSipInterface}, "<sip:4711;rfrid=far9@10.0.0.9>", false,
         false, 1},
        {"own leg without the interface", {2, 0}, {2, kAsSipInterface}, "<sip:4711;rfrid=far9@10.0.0.9>", false,
         false, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = "epsec" + std::to_string(n++) + "@sec";
        cSipContext* peer = newCall("peer-" + name);
        cSipContext* ctx = completedCall(name);
        ASSERT_NE(peer, nullptr);
        ASSERT_NE(ctx, nullptr);
        // Both legs go through the same two calls with their own data, in the order of the context
        // set-up, so the user agent type is derived here and not written by hand as in
        // `securePair`.
        for (const auto& [leg, data] : {std::pair{ctx, c.own}, std::pair{peer, c.peer}})
        {
            XLA::XlaEpInfoReplyMsg reply;
            reply.m_accountAuth = data.accountAuth;
            reply.m_attributes4 = data.attributes4;
            leg->setXlaEndpointAttributes(reply);
            cSipRPriority::updateResourcePriorityEpType(leg, reply);
        }
        ctx->m_peerCtxIndex = peer->getIndex();

        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        // The size of the trace file before the REFER marks where its lines begin. Cutting there
        // keeps the lines of earlier rows from satisfying this row's search.
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        auto refer = peerRequest("REFER", ctx->getCallId(), std::string("Refer-To: ") + c.referTo + "\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        // Tracing is on just for the one delivery, which keeps other lines out of the part that is
        // searched.
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        EXPECT_NE(lines.find(c.handoff ? "] TransHandOff=true-\n" : "] TransHandOff=false-\n"), std::string::npos)
            << lines;
        EXPECT_EQ(lines.find("] FRN9646 Transparent Transfer Handoff is not possible.\n") != std::string::npos,
                  c.notPossibleLine)
            << lines;
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        EXPECT_EQ(m.messageId(), c.handoff ? UCE_MSGTYPE_FACILITY : UCE_MSGTYPE_MWC_INFO);
        EXPECT_EQ(ctx->m_asSipHandoff, c.handoff ? 1u : 0u);
        EXPECT_EQ(ctx->m_bits.m_transferHandoff, c.handoff ? 1u : 0u);
        // The blind transfer mark belongs to a transfer that this system carries out itself, so it
        // says nothing about a REFER that was handed off.
        if (!c.handoff)
        {
            EXPECT_EQ(ctx->m_bits.m_ASSIP_CT, c.blindAsSip);
        }
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
}

TEST_F(cSecureHandoffTest, HandedOffReferCarriesItsReferenceIdAndPrecedence)
{
    // The REFER's Resource-Priority is read against the own and accepted
    // domains.
    const siptest::cPrecedenceSettings precedence({"0", "2"}, {"dsn"}, "dsn");
    cSipContext* ctx = securePair("carry@sec");
    ASSERT_NE(ctx, nullptr);
    auto refer = peerRequest("REFER", ctx->getCallId(),
                             "Refer-To: <sip:4711;rfrid=far9@10.0.0.9>\r\nResource-Priority: dsn-000000.2\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    sHandoffFacility fac;
    ASSERT_TRUE(readFacility(m, fac));
    EXPECT_EQ(fac.method, 168u);
    EXPECT_EQ(fac.set.at(0x4E0000), "Resource-Priority: dsn-000000.2");
    // Read again from the raw message because `sHandoffFacility` has no field for the reference
    // id, which travels as an item of its own next to the header set.
    auto raw = std::make_unique<cUceFacility>();
    std::memcpy(static_cast<void*>(raw.get()), m.body.data(), std::min(m.body.size(), sizeof(*raw)));
    std::string rfrid;
    EXPECT_EQ(raw->m_pduInfo.readData(rfrid, cUcePduInfo::PDU_REFER_ID), PDU_OK);
    // Only the value of the `rfrid` parameter is carried, without its name. The receiving leg
    // takes the presence of this item as the sign to rebuild Refer-To.
    EXPECT_EQ(rfrid, "far9");
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
}

TEST_F(cSecureHandoffTest, ReferWithOurOwnReferenceIdIsALoop)
{
    cSipContext* ctx = securePair("loop@sec");
    ASSERT_NE(ctx, nullptr);
    // The id `own1x42` begins with the prefix `own1x` of this node, so the REFER points back at a
    // transfer that this system started.
    auto refer = peerRequest("REFER", ctx->getCallId(), "Refer-To: <sip:4711;rfrid=own1x42@10.0.0.9>\r\n");
    // As the REFER handler does: the mode check, then the hand-off; a looped
    // REFER leaves the leg out of hand-off mode.
    ASSERT_TRUE(th::isHandoffTransfer(*ctx, *refer->pSipObject));
    int error = 0;
    // Reported as consumed although it failed, because the 500 has already been sent here and the
    // application must not answer a second time. The failure itself is told through `error`.
    EXPECT_EQ(th::processNetworkRequest(*refer->pSipObject, *ctx, error), th::kConsumed);
    EXPECT_EQ(error, 1);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].statusCode, 500);
    EXPECT_EQ(m_appl.m_out[0].method, "REFER");
    EXPECT_EQ(ctx->m_bits.m_transferHandoff, 0u);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cSecureHandoffTest, FacilityWithAReferenceIdRebuildsReferToAsOurGruu)
{
    const std::map<uint32_t, std::string> refer = {
        {0x270000, "Refer-To: <sip:x;rfrid=far9@h?Replaces=abc%40h%3Bto-tag%3D1>"},
        {0x280000, "Referred-By: <sip:bob@far.example>"}};
    for (bool gruu : {true, false})
    {
        SCOPED_TRACE(gruu);
        sipControl.m_sipRefer_gruu = gruu ? "xfer" : "";
        cHandoffRequestAppl appl;
        cSipContext* ctx = newCall(std::string(gruu ? "gruu" : "nogruu") + "@sec");
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&appl);
        // The rebuilt Refer-To has the GRUU as its user and the local target host of the dialog as
        // its host, so the transfer INVITE will come back to this system.
        std::strcpy(m_dialog.m_localTargetHost, "sbc.example");
        m_dialog.m_transportType = WIB_TT_TLS;
        m_dialog.setFlag(DLG_IS_SECURE, true);
        ctx->setApplicationDialog(&m_dialog);
        sFacilityIn in(0, 168, &refer, "");
        const char id[] = "far9";
        // The terminating zero is left off, as the item holds only the four characters.
        in.fac->m_pduInfo.addData(id, sizeof id - 1, cUcePduInfo::PDU_REFER_ID, in.fac->m_pduLength);
        // The item was added after the constructor had stored the length, and without this update
        // the record would end before the reference id.
        in.rec.m_platformMsg.length = static_cast<int32_t>(in.fac->sendLength());
        EXPECT_EQ(th::processFacility(in.rec, *ctx), gruu ? 0 : 1);
        if (gruu)
        {
            std::string rfrid;
            // The reference id is generated from the context index, so asking again for the same
            // context gives the text that `processFacility` wrote into the header.
            generateRfrid(rfrid, ctx->getIndex());
            ASSERT_EQ(appl.m_requests.size(), 1u);
            // Unlike in a plain hand-off, the Replaces part is carried over as it came, with no
            // lookup of the call, and Referred-By keeps its host. Only the scheme, user, reference
            // id and host in front of the "?" are new.
            EXPECT_EQ(appl.m_requests[0].headers, "Refer-To: <sips:xfer;rfrid=" + rfrid +
                                                      "@sbc.example?Replaces=abc%40h%3Bto-tag%3D1>\r\n"
                                                      "Referred-By: <sip:bob@far.example>\r\n");
            // The original value is kept on the context, because the rebuilt header no longer
            // holds the real target. The returning INVITE is resolved from it.
            EXPECT_STREQ(ctx->m_referToOrig, "<sip:x;rfrid=far9@h?Replaces=abc%40h%3Bto-tag%3D1>");
        }
        else
        {
            // The other leg is told the REFER cannot go on.
            EXPECT_TRUE(appl.m_requests.empty());
            sEngineMsg m;
            ASSERT_TRUE(nextEngineMessage(m));
            sHandoffFacility fac;
            ASSERT_TRUE(readFacility(m, fac));
            EXPECT_EQ(fac.responseCode, 500);
        }
        ctx->setApplicationDialog(nullptr);
        ctx->setSipAppl(&m_appl);
    }
}

// The transfer INVITE that comes back with the reference id this system
// put into the rebuilt Refer-To gets, in its SETUP, the REFER's original
// target: its user as called number and its reference id as item 44.
TEST_F(cSecureHandoffTest, TransferInviteWithOurReferenceIdGetsTheOriginalReferTarget)
{
    const std::map<uint32_t, std::string> refer = {{0x270000, "Refer-To: <sip:4711;rfrid=far9@h>"}};
    // This node's prefix as the start-up builds it: the node's address in
    // hexadecimal, then its number.
    sipControl.m_rfridPreTxt[0] = "0a0000011";
    // A GRUU of digits: the reference id is a parameter of the user part,
    // which a telephone-number user carries.
    sipControl.m_sipRefer_gruu = "4999";
    cHandoffRequestAppl appl;
    cSipContext* ctx = newCall("referring@sec");
    ASSERT_NE(ctx, nullptr);
    ctx->setSipAppl(&appl);
    std::strcpy(m_dialog.m_localTargetHost, "sbc.example");
    ctx->setApplicationDialog(&m_dialog);
    sFacilityIn in(0, 168, &refer, "");
    const char id[] = "far9";
    in.fac->m_pduInfo.addData(id, sizeof id - 1, cUcePduInfo::PDU_REFER_ID, in.fac->m_pduLength);
    in.rec.m_platformMsg.length = static_cast<int32_t>(in.fac->sendLength());
    ASSERT_EQ(th::processFacility(in.rec, *ctx), 0);
    ASSERT_EQ(appl.m_requests.size(), 1u);
    // The reference id the peer got in the rebuilt Refer-To.
    const std::string& sent = appl.m_requests[0].headers;
    const std::size_t at = sent.find(";rfrid=");
    ASSERT_NE(at, std::string::npos) << sent;
    // Takes the text between `;rfrid=`, which is 7 characters long, and the next "@". This is what
    // the endpoint would copy into the INVITE it sends.
    const std::string rfrid = sent.substr(at + 7, sent.find('@', at) - at - 7);

    // The trunk leg of the transfer INVITE on the secure network.
    cSipContext* trunkCtx = newCall("transfer@sec");
    ASSERT_NE(trunkCtx, nullptr);
    trunkCtx->m_rPriority.m_uaType = 3;
    cSipNNIAppl trunk;
    trunk.setCallContext(trunkCtx);
    auto invite = siptest::parsedRecord("INVITE sip:4999;rfrid=" + rfrid + "@10.0.0.1 SIP/2.0\r\n"
                                        "Via: SIP/2.0/TLS 10.0.0.9;branch=z9hG4bKx\r\n"
                                        "From: <sip:bob@far.example>;tag=f\r\nTo: <sip:4999@10.0.0.1>\r\n"
                                        "Call-ID: transfer@sec\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    auto setup = std::make_unique<cUceSetup>();
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    // The trunk's part of the SETUP, as the SETUP builder asks for it.
    XLA::XlaEpInfoReplyMsg ep;
    EXPECT_EQ(trunk.buildUceSetupMsg(*setup, ep, invite->pSipObject, &setup->m_pduInfo), 0);
    // The INVITE itself was addressed to 4999, so 4711 can only have come from the Refer-To stored
    // with the referring context.
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "4711");
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(setup->m_pduInfo.getTLV(cUcePduInfo::PDU_REFER_ID, &length, &data), PDU_OK);
    // The id of the far side is restored, not the one generated here, so the next system
    // recognises its own reference.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "far9");
    // The application object is a local, so it gives up the context before it is destroyed.
    trunk.setCallContext(nullptr);
    ctx->setApplicationDialog(nullptr);
    ctx->setSipAppl(&m_appl);
}

// The rebuilt Refer-To takes the scheme of the dialog's own URIs: sips only
// on a secure (SIPS) dialog, not for TLS alone.
TEST_F(cSecureHandoffTest, RebuiltReferToTakesTheDialogsScheme)
{
    sipControl.m_sipRefer_gruu = "xfer";
    cSipContext* ctx = newCall("scheme@sec");
    ASSERT_NE(ctx, nullptr);
    std::strcpy(m_dialog.m_localTargetHost, "sbc.example");
    // TLS is the transport in both rounds, so the scheme can change only through the secure flag
    // of the dialog.
    m_dialog.m_transportType = WIB_TT_TLS;
    ctx->setApplicationDialog(&m_dialog);
    for (const bool secure : {false, true})
    {
        SCOPED_TRACE(secure);
        m_dialog.setFlag(DLG_IS_SECURE, secure);
        // The value without the header name, unlike the text that `modifyReferToHdr` is given.
        std::string value = "<sip:x;rfrid=far9@h>";
        ASSERT_TRUE(th::modifyReferToHdr4Tamrel(value, *ctx));
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // beginning of the value and leaves the generated reference id open.
        EXPECT_EQ(value.rfind(secure ? "<sips:xfer;rfrid=" : "<sip:xfer;rfrid=", 0), 0u) << value;
    }
    ctx->setApplicationDialog(nullptr);
}
