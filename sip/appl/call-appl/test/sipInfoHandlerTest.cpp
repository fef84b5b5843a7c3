// INFO handler: an INFO or CANCEL one leg receives goes to the call engine
// as a FACILITY and waits for its answer; a FACILITY of the engine becomes an
// INFO or CANCEL in this leg's dialog, or the rewritten answer to a waiting
// request. The test process is the call engine and the timer owner; the
// server transactions and the dialog record what they are asked to send.
#include "UceFacility.h"
#include "sipCallAppl.h"
#include "sipDLPInterface.h"
#include "sipDialogSendData.h"
#include "sipEventData.h"
#include "sipInfoHandler.h"
#include "sipNNIAppl.h"
#include "sipControl.h"
#include "sipMsg.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTransactionBase.h"
#include "sipTimerTxData.h"
#include "TtudMessages.h"
#include "sipCmnControl.h"
#include "OpRtt.h"
#include "sipTrace.h"

#include <map>

namespace
{
// A server transaction that keeps the responses it is asked to send.
class cRecordingTx : public cSipTransactionBase
{
public:
    int process_event(cSipEvent& e) override
    {
        if (e.m_eventId >= cSipEvent::eSend1XX && e.m_eventId <= cSipEvent::eSend6XX && e.m_data != nullptr)
        {
            std::unique_ptr<cSipMsg> msg(static_cast<cSipMsg*>(e.m_data));
            sent.emplace_back(e.m_eventId, msg->m_text.c_str());
            addressed.push_back({msg->m_transportType, msg->m_xlaAddrType, msg->m_contactAddrTypeIPver,
                                 msg->m_viaAddrTypeIPver, msg->m_host, msg->m_port});
        }
        return 0;
    }
    void removeParent(bool startFreeTimer) override
    {
        detached = true;
        freeTimer = freeTimer || startFreeTimer;
    }
    // Status line of the response at i.
    std::string status(std::size_t i) const
    {
        return i < sent.size() ? sent[i].second.substr(0, sent[i].second.find("\r\n")) : std::string();
    }
    std::vector<std::pair<int32_t, std::string>> sent;
    // How each response was addressed: transport, address type, the
    // Contact's and the own address's IP versions, host and port.
    struct sAddressed
    {
        int32_t transport, addrType, contactIpVer, viaIpVer;
        std::string host;
        uint16_t port;
    };
    std::vector<sAddressed> addressed;
    bool detached = false;
    bool freeTimer = false;
};

// The call's dialog: keeps what it is asked to send; each request takes the
// next local CSeq number.
class cRecordingDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& e) override
    {
        const auto* d = static_cast<const cMidDialogSendMsgData*>(e.m_data);
        if (e.m_eventId == cSipEvent::eSendRequest && d != nullptr)
        {
            ++m_localSeqNum;
            requests.push_back({d->m_methodOrCode, d->m_headers,
                                d->m_body.m_text != nullptr ? std::string(d->m_body.m_text, d->m_body.m_length)
                                                            : std::string()});
        }
        return 0;
    }
    struct sRequest
    {
        std::string method, headers, body;
    };
    std::vector<sRequest> requests;
};

// A FACILITY the engine got, with its items as texts.
struct sFacility
{
    int32_t notification = 0;
    int32_t index = 0;
    int32_t infoType = 0;
    int32_t smType = 0;
    uint64_t presence = 0;
    int32_t responseCode = 0;
    uint32_t pduLength = 0;
    std::size_t length = 0;
    std::map<int, std::string> items;
};

bool readFacility(const sEngineMsg& m, sFacility& out)
{
    if (m.messageId() != UCE_MSGTYPE_FACILITY)
        return false;
    auto fac = std::make_unique<cUceFacility>();
    std::memcpy(static_cast<void*>(fac.get()), m.body.data(), std::min(m.body.size(), sizeof(*fac)));
    out.notification = fac->m_notificationIndicator;
    out.index = fac->m_index;
    out.infoType = fac->m_facilityCallInfoType;
    out.smType = fac->m_smType;
    out.presence = fac->m_existingMsgParameters;
    out.responseCode = fac->m_responseCode;
    out.pduLength = fac->m_pduLength;
    out.length = m.body.size();
    for (int type : {1, 6, 7, 13})
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (fac->m_pduLength != 0 && fac->m_pduInfo.getTLV(static_cast<uint16_t>(type), &length, &data) == PDU_OK)
            out.items[type].assign(reinterpret_cast<const char*>(data), length);
    }
    return true;
}

std::string infoText(const std::string& extra, const std::string& body, int cseq = 5)
{
    return "INFO sip:2001@10.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-i1\r\n"
           "Via: SIP/2.0/UDP 10.0.0.9:5070;branch=z9hG4bK-i0\r\n"
           "f: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
           "Call-ID: info-a@h\r\nCSeq: " +
           std::to_string(cseq) + " INFO\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A FACILITY of the engine as the process core hands it on.
std::unique_ptr<sip_msg_struct_t> facilityRecord(int32_t notification, int32_t index,
                                                 const std::map<int, std::string>& items, int32_t infoType = 7,
                                                 uint16_t code = 0)
{
    auto fac = std::make_unique<cUceFacility>();
    fac->m_notificationIndicator = notification;
    fac->m_index = index;
    fac->m_facilityCallInfoType = infoType;
    fac->m_responseCode = code;
    fac->m_pduInfo.init(fac->m_pduLength, cUcePduInfo::kControlValue);
    for (const auto& [type, text] : items)
        EXPECT_EQ(fac->m_pduInfo.addData(text.data(), static_cast<uint16_t>(text.size()),
                                         static_cast<cUcePduInfo::ePduDataType>(type), fac->m_pduLength),
                  PDU_OK);
    return std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(fac.get()), fac->sendLength(), 0, false);
}

class cInfoHandlerTest : public cSipStateTest
{
protected:
    // A call whose other leg is a SIP leg, in the state, with its dialog and
    // a basic call application.
    cSipContext* call(int32_t state, const std::string& callId = "info-a@h")
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setCallState(state, false);
        ctx->m_farEndSmType = 1;
        m_callAppl.setCallContext(ctx);
        ctx->setSipAppl(&m_callAppl);
        ctx->setApplicationDialog(&m_recDialog);
        m_recDialog.m_localSeqNum = 10;
        return ctx;
    }
    void TearDown() override
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
            {
                sipInfoHandlerDelete(ctx);
                ctx->setApplicationDialog(nullptr);
            }
        }
        cSipStateTest::TearDown();
    }
    // The request delivered on its server transaction to the handler.
    static int deliverRequest(cSipInfoHandler* h, cRecordingTx& tx, sip_msg_struct_t* rec)
    {
        tx.saveDataFromRequest(rec);
        sSipEventData data;
        data.m_msg = rec;
        data.m_transaction = &tx;
        cSipEvent e;
        e.m_eventId = cSipEvent::eRequest;
        e.m_data = &data;
        e.m_transaction = &tx;
        return h->process_event(e);
    }
    static int deliverResponse(cSipInfoHandler* h, sip_msg_struct_t* rec, int32_t id)
    {
        sSipEventData data;
        data.m_msg = rec;
        cSipEvent e;
        e.m_eventId = id;
        e.m_data = &data;
        return h->process_event(e);
    }
    // The FACILITY messages the engine got so far, as they came.
    static std::vector<sEngineMsg> facilityMessages()
    {
        std::vector<sEngineMsg> out;
        static constexpr int32_t kMarker = 0x7A5C0002;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_FACILITY)
                out.push_back(m);
        return out;
    }
    // The same, read into their fields and items.
    static std::vector<sFacility> facilities()
    {
        std::vector<sFacility> out;
        for (const sEngineMsg& m : facilityMessages())
        {
            sFacility f;
            if (readFacility(m, f))
                out.push_back(f);
        }
        return out;
    }

    cSipCallAppl m_callAppl;
    cRecordingDialog m_recDialog;
};
} // namespace

TEST(InfoTxHeaders, SavedLinesKeepTheirFormAndEveryViaInOrder)
{
    const std::string text = "INFO sip:a@h SIP/2.0\r\n"
                             "v: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bKa\r\n"
                             "From: <sip:b@h>\r\n ;tag=x\r\n"
                             "To: <sip:a@h>\r\n"
                             "t: <sip:c@h>\r\n"
                             "Via: SIP/2.0/TCP 10.0.0.3;branch=z9hG4bKb\r\n"
                             "i: c1\r\nCSeq: 4 INFO\r\nSubject: s\r\n\r\nVia: body";
    cSipInfoTx tx;
    tx.saveHeaders(text.c_str(), text.size());
    EXPECT_EQ(tx.m_from, "From: <sip:b@h>\r\n ;tag=x\r\n");
    EXPECT_EQ(tx.m_to, "t: <sip:c@h>\r\n");  // the last one wins
    EXPECT_EQ(tx.m_callId, "i: c1\r\n");
    EXPECT_EQ(tx.m_cseqHdr, "CSeq: 4 INFO\r\n");
    EXPECT_EQ(tx.m_via, "v: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bKa\r\nVia: SIP/2.0/TCP 10.0.0.3;branch=z9hG4bKb\r\n");
    // Walking stops at a NUL or the given length, never past them.
    const char cut[] = "From: <sip:b@h>\r\n\tmore\0To: x\r\n";
    std::string out;
    EXPECT_EQ(cSipInfoTx::appendHeader(out, cut, sizeof cut - 1), 22u);
    EXPECT_EQ(cSipInfoTx::skipHeader(cut, 10), 10u);
}

TEST(InfoTxHeaders, ReplyOfTheOtherLegCarriesThisLegsLines)
{
    cSipInfoTx record;
    const std::string received = infoText("", "");
    record.saveHeaders(received.c_str(), received.size());
    struct
    {
        const char* name;
        std::string headers;
        std::string body;
        std::string contentType;
        std::string expected;
    } const cases[] = {
        {"two Vias, a Contact and a stale length",
         "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.1.1.1;branch=z9hG4bKo\r\nv: SIP/2.0/UDP 10.1.1.2;branch=z9hG4bKp\r\n"
         "f: <sip:x@o>;tag=9\r\nTO: <sip:y@o>;tag=8\r\ni: other@o\r\nCSeq: 77 INFO\r\nm: <sip:x@10.1.1.1>\r\n"
         "Content-Length: 99\r\nX-Keep: 1\r\n\r\n",
         "abc", "Content-Type: text/plain",
         "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-i1\r\n"
         "Via: SIP/2.0/UDP 10.0.0.9:5070;branch=z9hG4bK-i0\r\nf: <sip:2002@10.0.0.2>;tag=f1\r\n"
         "To: <sip:2001@10.0.0.1>;tag=t1\r\nCall-ID: info-a@h\r\nCSeq: 5 INFO\r\nX-Keep: 1\r\n"
         "Content-Type: text/plain\r\nContent-Length: 3\r\n\r\nabc"},
        {"no body: the Content-Type goes too",
         "SIP/2.0 486 Busy\r\nContent-Type: text/plain\r\nCSeq: 77 INFO\r\n\r\n", "", "Content-Type: text/plain",
         "SIP/2.0 486 Busy\r\nCSeq: 5 INFO\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipMsg out;
        cSipInfoHandler::modify_response(c.headers, c.body, c.contentType, out, record);
        EXPECT_EQ(std::string(out.m_text.c_str()), c.expected);
    }
}

TEST_F(cInfoHandlerTest, InfoInAStateThatTakesNoneIsRefusedAndNothingReachesTheEngine)
{
    for (int32_t state : {int32_t{eCalling}, int32_t{eTerminating}, sipState(eCompleted, eRmBlocked)})
    {
        SCOPED_TRACE(state);
        cSipContext* ctx = call(state, "refused" + std::to_string(state) + "@h");
        cRecordingTx tx;
        auto rec = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "x"));
        EXPECT_EQ(deliverRequest(cSipInfoHandler::of(ctx), tx, rec.get()), 0);
        EXPECT_EQ(tx.status(0), "SIP/2.0 405 Method Not Allowed");
        EXPECT_TRUE(tx.detached);
        EXPECT_TRUE(facilities().empty());
        EXPECT_EQ(cSipInfoHandler::of(ctx)->exchanges().count(), 0);
    }
}

TEST_F(cInfoHandlerTest, InfoTowardsANonSipLegIsAnsweredHere)
{
    struct
    {
        const char* contentType;
        const char* status;
    } const cases[] = {
        // The INFO action of the state machine refuses ISUP bodies: 400.
        {"Content-Type: application/ISUP\r\n", "SIP/2.0 400 Bad Request"},
        {"Content-Type: Application/isup\r\n", "SIP/2.0 415 Unsupported Media Type"},
        {"Content-Type: text/plain\r\n", "SIP/2.0 415 Unsupported Media Type"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.contentType);
        cSipContext* ctx = call(eCompleted, "isup" + std::to_string(n++) + "@h");
        ctx->m_farEndSmType = 0;
        cRecordingTx tx;
        auto rec = siptest::parsedRecord(infoText(c.contentType, "xyz"));
        EXPECT_EQ(deliverRequest(cSipInfoHandler::of(ctx), tx, rec.get()), 0);
        EXPECT_EQ(tx.status(0), c.status);
        EXPECT_TRUE(facilities().empty());
    }
}

// An INFO without Subject has no body when its Content-Length says 0, also
// when octets follow its empty line (a datagram may end in a spare CRLF):
// it is answered here and nothing reaches the engine.
TEST_F(cInfoHandlerTest, InfoWithoutBodyIsToldByItsContentLength)
{
    struct
    {
        const char* name;
        std::string text;
        bool forwarded;
    } const cases[] = {
        {"Content-Length 0, a CRLF after the empty line", infoText("", "") + "\r\n", false},
        {"Content-Length 0, two CRLF after the empty line", infoText("", "") + "\r\n\r\n", false},
        {"Content-Length 0, nothing after", infoText("", ""), false},
        {"a body of one octet", infoText("Content-Type: text/plain\r\n", "x"), true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = call(eCompleted, "bodiless" + std::to_string(n++) + "@h");
        cRecordingTx tx;
        auto rec = siptest::parsedRecord(c.text);
        EXPECT_EQ(deliverRequest(cSipInfoHandler::of(ctx), tx, rec.get()), 0);
        const std::vector<sFacility> sent = facilities();
        EXPECT_EQ(sent.size(), c.forwarded ? 1u : 0u);
        EXPECT_EQ(cSipInfoHandler::of(ctx)->exchanges().count(), c.forwarded ? 1 : 0);
        if (c.forwarded)
        {
            EXPECT_TRUE(tx.sent.empty());
        }
        else
        {
            EXPECT_EQ(tx.status(0), "SIP/2.0 200 OK");
            EXPECT_TRUE(tx.detached);
        }
    }
}

TEST_F(cInfoHandlerTest, InfoIsForwardedWithItsItemsAndTheAnswerRewritten)
{
    cSipContext* ctx = call(eCompleted);
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);

    // Without body or Subject: answered here.
    cRecordingTx bare;
    auto empty = siptest::parsedRecord(infoText("", ""));
    EXPECT_EQ(deliverRequest(h, bare, empty.get()), 0);
    EXPECT_EQ(bare.status(0), "SIP/2.0 200 OK");
    EXPECT_TRUE(facilities().empty());

    // A body: items 6, 13 and 1, exchange 1.
    cRecordingTx first;
    auto withBody = siptest::parsedRecord(infoText("Content-Type: application/dtmf-relay\r\n", "Signal=5\r\n"));
    EXPECT_EQ(deliverRequest(h, first, withBody.get()), 0);
    // A Subject only: exchange 2, no items 1 and 13.
    cRecordingTx second;
    auto subject = siptest::parsedRecord(infoText("Subject: hello\r\n", "", 6));
    EXPECT_EQ(deliverRequest(h, second, subject.get()), 0);
    const std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].notification, 200);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].infoType, 7);
    EXPECT_EQ(sent[0].smType, 1);
    EXPECT_EQ(sent[0].presence, 1u);
    EXPECT_EQ(sent[0].length % 4, 0u);
    EXPECT_EQ(sent[0].items.at(6).rfind("INFO sip:2001@10.0.0.1 SIP/2.0\r\n", 0), 0u);
    EXPECT_NE(sent[0].items.at(6).find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(sent[0].items.at(6).substr(sent[0].items.at(6).size() - 4), "\r\n\r\n");
    EXPECT_EQ(sent[0].items.at(13), "Content-Type: application/dtmf-relay");
    EXPECT_EQ(sent[0].items.at(1), "Signal=5\r\n");
    EXPECT_EQ(sent[1].index, 2);
    EXPECT_EQ(sent[1].items.count(1), 0u);
    EXPECT_EQ(sent[1].items.count(13), 0u);
    EXPECT_EQ(sent[1].items.at(6).find("Content-Type"), std::string::npos);
    EXPECT_TRUE(first.sent.empty());
    EXPECT_EQ(h->exchanges().count(), 2);
    EXPECT_FALSE(h->exchanges().front()->m_timerSet);

    // The other leg's 200 with a body answers exchange 1 on its transaction.
    auto answer = facilityRecord(201, 1,
                                 {{6, "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.1.1.1;branch=z9hG4bKo\r\n"
                                      "From: <sip:x@o>;tag=9\r\nTo: <sip:y@o>;tag=8\r\nCall-ID: o@o\r\n"
                                      "CSeq: 3 INFO\r\nContact: <sip:x@10.1.1.1>\r\nContent-Length: 2\r\n\r\n"},
                                  {13, "Content-Type: text/plain"},
                                  {1, "ok"}});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(answer.get(), ctx), 0);
    ASSERT_EQ(first.sent.size(), 1u);
    EXPECT_EQ(first.sent[0].first, cSipEvent::eSend2XX);
    const std::string& reply = first.sent[0].second;
    EXPECT_EQ(reply.rfind("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-i1\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("CSeq: 5 INFO\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("f: <sip:2002@10.0.0.2>;tag=f1\r\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Contact"), std::string::npos) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 23), "Content-Length: 2\r\n\r\nok");
    EXPECT_TRUE(first.freeTimer);
    EXPECT_EQ(h->exchanges().count(), 1);

    // A bare code answers exchange 2; an answer for no exchange is dropped.
    auto busy = facilityRecord(204, 2, {}, 7, 486);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(busy.get(), ctx), 0);
    EXPECT_EQ(second.status(0), "SIP/2.0 486 Busy Here");
    auto stray = facilityRecord(201, 9, {{6, "SIP/2.0 200 OK\r\n\r\n"}});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(stray.get(), ctx), 0);
    EXPECT_EQ(h->exchanges().count(), 0);
}

// The answer to a forwarded INFO goes out on the dialog's transport with
// the dialog's address type and IP versions; an IP version of the dialog's
// contact other than IPv4 or IPv6 is refused and the default (IPv4) stays.
TEST_F(cInfoHandlerTest, AnswerToAForwardedInfoIsAddressedFromTheDialog)
{
    struct
    {
        const char* name;
        int32_t transport;
        int32_t targetIpVer;
        int32_t contactIpVer;
        int32_t wantContactIpVer;
        int32_t wantViaIpVer;
    } const cases[] = {
        {"TCP dialog, IPv6 everywhere", WIB_TT_TCP, XLA::CONTACT_ADDR_IPV6, XLA::CONTACT_ADDR_IPV6,
         XLA::CONTACT_ADDR_IPV6, XLA::CONTACT_ADDR_IPV6},
        {"TLS dialog, contact of no IP version", WIB_TT_TLS, XLA::CONTACT_ADDR_IPV6, 7, XLA::CONTACT_ADDR_IPV6,
         XLA::CONTACT_ADDR_IPV4},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = call(eCompleted, "info-addr" + std::to_string(n++) + "@h");
        ASSERT_NE(ctx, nullptr);
        // The remote target names another transport than the dialog's.
        m_recDialog.setRemoteTarget("sip:2002@10.0.0.2:5070;transport=udp");
        m_recDialog.m_transportType = c.transport;
        m_recDialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV6;
        m_recDialog.m_remoteTargetSet.m_addrTypeIPver = c.targetIpVer;
        m_recDialog.m_contactAddrIPver = c.contactIpVer;
        cSipInfoHandler* h = cSipInfoHandler::of(ctx);
        cRecordingTx tx;
        auto info = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "hi"));
        ASSERT_EQ(deliverRequest(h, tx, info.get()), 0);
        const std::vector<sFacility> forwarded = facilities();
        ASSERT_EQ(forwarded.size(), 1u);
        auto answer = facilityRecord(201, forwarded[0].index,
                                     {{6, "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.1.1.1;branch=z9hG4bKo\r\n"
                                          "CSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n"}});
        EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(answer.get(), ctx), 0);
        ASSERT_EQ(tx.addressed.size(), 1u);
        EXPECT_EQ(tx.sent[0].first, cSipEvent::eSend2XX);
        EXPECT_EQ(tx.addressed[0].transport, c.transport);
        EXPECT_EQ(tx.addressed[0].addrType, XLA::CONTACT_ADDR_IPV6);
        EXPECT_EQ(tx.addressed[0].contactIpVer, c.wantContactIpVer);
        EXPECT_EQ(tx.addressed[0].viaIpVer, c.wantViaIpVer);
    }
}

// The answer to a forwarded INFO goes to the dialog's remote host and port;
// a dialog that names no port is reached on the default port of its
// transport, not on a listening port of this node; a host longer than the
// builder takes is not taken.
TEST_F(cInfoHandlerTest, AnswerToAForwardedInfoGoesToTheDialogsPortOrItsTransportsDefault)
{
    const std::string longHost = std::string(125, 'h') + ".example";
    struct
    {
        const char* name;
        std::string target;
        int32_t transport;
        std::string host;
        uint16_t port;
    } const cases[] = {
        {"target with its port", "sip:2002@10.0.0.2:5070;transport=udp", WIB_TT_TCP, "10.0.0.2", 5070},
        {"TLS target without port", "sip:2002@10.0.0.2;transport=tls", WIB_TT_TLS, "10.0.0.2", 5061},
        {"UDP target without port", "sip:2002@10.0.0.2", WIB_TT_UDP, "10.0.0.2", 5060},
        {"host too long", "sip:2002@" + longHost + ":5080", WIB_TT_UDP, "", 5080},
    };
    // This node listens on other ports than the transports' defaults.
    sipCmnControl.setSipPorts(5090, 5091, 5161);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = call(eCompleted, "info-port" + std::to_string(n++) + "@h");
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(m_recDialog.setRemoteTarget(c.target.c_str()));
        m_recDialog.m_transportType = c.transport;
        cSipInfoHandler* h = cSipInfoHandler::of(ctx);
        cRecordingTx tx;
        auto info = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "hi"));
        ASSERT_EQ(deliverRequest(h, tx, info.get()), 0);
        const std::vector<sFacility> forwarded = facilities();
        ASSERT_EQ(forwarded.size(), 1u);
        auto answer = facilityRecord(201, forwarded[0].index,
                                     {{6, "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.1.1.1;branch=z9hG4bKo\r\n"
                                          "CSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n"}});
        EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(answer.get(), ctx), 0);
        ASSERT_EQ(tx.addressed.size(), 1u);
        EXPECT_EQ(tx.addressed[0].host, c.host);
        EXPECT_EQ(tx.addressed[0].port, c.port);
        EXPECT_EQ(tx.addressed[0].transport, c.transport);
    }
    sipCmnControl.setSipPorts(5060, 5061, 5161);
}

// The other leg's answer is rewritten before the dialog is looked for: an
// answer that finds no dialog any more has written its replacements when
// the waiting INFO is answered 500.
TEST_F(cInfoHandlerTest, AnswerFindingNoDialogIsRewrittenBeforeTheWaitingInfoIsAnswered500)
{
    cSipContext* ctx = call(eCompleted, "info-nodlg@h");
    ASSERT_NE(ctx, nullptr);
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);
    cRecordingTx tx;
    auto info = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "hi"));
    ASSERT_EQ(deliverRequest(h, tx, info.get()), 0);
    const std::vector<sFacility> forwarded = facilities();
    ASSERT_EQ(forwarded.size(), 1u);
    ctx->setApplicationDialog(nullptr);
    auto answer = facilityRecord(201, forwarded[0].index,
                                 {{6, "SIP/2.0 200 OK\r\nFrom: <sip:x@o>;tag=9\r\nCSeq: 3 INFO\r\n"
                                      "Content-Length: 0\r\n\r\n"}});
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(answer.get(), ctx), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::size_t replaced = written.find("): Replaced ");
    const std::size_t failed = written.find("] Failed to get dialog");
    ASSERT_NE(replaced, std::string::npos) << written;
    ASSERT_NE(failed, std::string::npos) << written;
    EXPECT_LT(replaced, failed) << written;
    EXPECT_EQ(tx.status(0), "SIP/2.0 500 Internal Server Error");
    EXPECT_EQ(h->exchanges().count(), 0);
}

// A forwarded exchange is not supervised: it waits for its answer as long
// as the call lasts, and an expiry of the INFO exchange timer kind is only
// reported, never answered on the waiting request.
TEST_F(cInfoHandlerTest, ForwardedInfoWaitsForItsAnswerAndAnExchangeTimerIsOnlyReported)
{
    cSipContext* ctx = call(eCompleted);
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);
    cRecordingTx tx;
    auto rec = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "x"));
    EXPECT_EQ(deliverRequest(h, tx, rec.get()), 0);
    ASSERT_EQ(facilities().size(), 1u);
    ASSERT_EQ(h->exchanges().count(), 1);
    EXPECT_FALSE(h->exchanges().front()->m_timerSet);

    VytTmNotifyMsg note{};
    const int32_t word0 = static_cast<int32_t>(SIP_TIMER_INFO_TXN_APPL) << 16;
    const int32_t index = ctx->getIndex();
    std::memcpy(note.m_userData, &word0, sizeof word0);
    std::memcpy(note.m_userData + sizeof word0, &index, sizeof index);
    sipControl.sipHandleTimeoutMsg(&note, ctx);
    EXPECT_TRUE(tx.sent.empty());
    EXPECT_EQ(h->exchanges().count(), 1);

    // The answer that comes late still finds its exchange.
    auto late = facilityRecord(204, 1, {}, 7, 200);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(late.get(), ctx), 0);
    EXPECT_EQ(tx.status(0), "SIP/2.0 200 OK");
    EXPECT_EQ(h->exchanges().count(), 0);
}

TEST_F(cInfoHandlerTest, CancelIsForwardedEvenWhenConfirmedAndItsAnswerCarriesThisLegsLines)
{
    cSipContext* ctx = call(eCompleted);
    cRecordingTx tx;
    const std::string cancel = "CANCEL sip:2001@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c\r\n"
                               "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\nCall-ID: info-a@h\r\n"
                               "CSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n";
    auto rec = siptest::parsedRecord(cancel);
    EXPECT_EQ(deliverRequest(cSipInfoHandler::of(ctx), tx, rec.get()), 0);
    const std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].notification, 202);
    EXPECT_EQ(sent[0].items.at(7), cancel);
    auto answer = facilityRecord(203, sent[0].index,
                                 {{7, "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.1.1.1;branch=z9hG4bKo\r\nFrom: <sip:x@o>\r\n"
                                      "To: <sip:y@o>;tag=2\r\nCall-ID: o@o\r\nCSeq: 8 CANCEL\r\nContent-Length: 0\r\n\r\n"}});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(answer.get(), ctx), 0);
    ASSERT_EQ(tx.sent.size(), 1u);
    EXPECT_EQ(tx.sent[0].second,
              "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c\r\nFrom: <sip:2002@10.0.0.2>;tag=f1\r\n"
              "To: <sip:2001@10.0.0.1>\r\nCall-ID: info-a@h\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(cInfoHandlerTest, EngineRequestBecomesAnInfoInTheDialogAndItsResponseGoesBack)
{
    cSipContext* ctx = call(eCompleted);
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);
    auto request = facilityRecord(200, 41,
                                  {{6, "INFO sip:x SIP/2.0\r\nUser-Agent: phone\r\nContent-Length: 3\r\n\r\n"},
                                   {13, "Content-Type: text/plain"},
                                   {1, "abc"}});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(request.get(), ctx), 0);
    // The same exchange again while it waits: ignored.
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(request.get(), ctx), 0);
    ASSERT_EQ(m_recDialog.requests.size(), 1u);
    EXPECT_EQ(m_recDialog.requests[0].method, "INFO");
    EXPECT_NE(m_recDialog.requests[0].headers.find("Content-Type: text/plain\r\n"), std::string::npos)
        << m_recDialog.requests[0].headers;
    EXPECT_EQ(m_recDialog.requests[0].body, "abc");
    ASSERT_EQ(h->exchanges().count(), 1);
    EXPECT_EQ(h->exchanges().front()->m_cseq, 11);

    // A response whose CSeq matches nothing is dropped; the matching one goes
    // back as a FACILITY 201 of the exchange and ends it.
    auto other = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKq\r\n"
                                       "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: info-a@h\r\n"
                                       "CSeq: 12 INFO\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(deliverResponse(h, other.get(), cSipEvent::e2XXResponse), 1);
    EXPECT_TRUE(h->isInfoHdlTransaction(siptest::parsedRecord("SIP/2.0 200 OK\r\nCSeq: 11 INFO\r\n\r\n")->pSipObject));
    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKq\r\n"
                                    "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: info-a@h\r\n"
                                    "CSeq: 11 INFO\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(deliverResponse(h, ok.get(), cSipEvent::e2XXResponse), 0);
    const std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].notification, 201);
    EXPECT_EQ(sent[0].index, 41);
    EXPECT_EQ(sent[0].items.at(6).rfind("SIP/2.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(h->exchanges().count(), 0);
}

// A call without application still sends the request the engine asks for,
// with the dialog's own lines (nothing builds the FACILITY's items into
// it), so that its answer goes back to the other leg as for any call.
TEST_F(cInfoHandlerTest, EngineRequestOfACallWithoutApplicationStillGoesAndItsAnswerGoesBack)
{
    struct
    {
        const char* method;
        int32_t request;
        int32_t answer;
        int32_t index;
    } const cases[] = {{"INFO", 200, 201, 51}, {"CANCEL", 202, 203, 52}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        m_recDialog.requests.clear();
        cSipContext* ctx = call(eCompleted, "info-noappl" + std::to_string(n++) + "@h");
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        cSipInfoHandler* h = cSipInfoHandler::of(ctx);
        auto request = facilityRecord(c.request, c.index,
                                      {{6, "INFO sip:x SIP/2.0\r\nContent-Length: 3\r\n\r\n"},
                                       {7, "CANCEL sip:x SIP/2.0\r\n\r\n"},
                                       {13, "Content-Type: text/plain"},
                                       {1, "abc"}});
        EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(request.get(), ctx), 0);
        ASSERT_EQ(m_recDialog.requests.size(), 1u);
        EXPECT_EQ(m_recDialog.requests[0].method, c.method);
        EXPECT_EQ(m_recDialog.requests[0].headers, "");
        EXPECT_EQ(m_recDialog.requests[0].body, "");
        ASSERT_EQ(h->exchanges().count(), 1);
        EXPECT_EQ(h->exchanges().front()->m_cseq, 11);

        auto ok = siptest::parsedRecord(std::string("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKq\r\n"
                                                    "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\n"
                                                    "Call-ID: info-a@h\r\nCSeq: 11 ") +
                                        c.method + "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(deliverResponse(h, ok.get(), cSipEvent::e2XXResponse), 0);
        const std::vector<sFacility> sent = facilities();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].notification, c.answer);
        EXPECT_EQ(sent[0].index, c.index);
        EXPECT_EQ(h->exchanges().count(), 0);
        ctx->setSipAppl(&m_callAppl);
    }
}

// An INFO one leg receives reaches the other leg as the FACILITY this leg's
// handler sends the engine; the other leg's request builder, of either call
// application, carries on the received INFO's User-Agent and Subject lines
// and its body, and none of its other lines.
TEST_F(cInfoHandlerTest, RelayedInfoCarriesTheReceivedUserAgentAndSubjectToTheOtherLeg)
{
    struct
    {
        const char* name;
        bool trunk;
    } const cases[] = {{"basic call leg", false}, {"trunk leg", true}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* a = call(eCompleted, "info-a" + std::to_string(n) + "@h");
        ASSERT_NE(a, nullptr);
        cRecordingTx tx;
        auto rec = siptest::parsedRecord(infoText("User-Agent: Desk Phone 7.1\r\nsubject: lunch\r\n"
                                                  "Content-Type: text/plain\r\n",
                                                  "hi"));
        ASSERT_EQ(deliverRequest(cSipInfoHandler::of(a), tx, rec.get()), 0);
        const std::vector<sEngineMsg> sent = facilityMessages();
        ASSERT_EQ(sent.size(), 1u);

        cSipContext* b = newCall("info-b" + std::to_string(n++) + "@h");
        ASSERT_NE(b, nullptr);
        b->setCallState(eCompleted, false);
        b->m_farEndSmType = 1;
        b->setUaType(UA_CLIENT);
        cSipCallAppl basic;
        cSipNNIAppl trunk;
        cSipBaseCallpAppl& appl = c.trunk ? static_cast<cSipBaseCallpAppl&>(trunk) : basic;
        appl.setCallContext(b);
        b->setSipAppl(&appl);
        cRecordingDialog dialog;
        dialog.m_localSeqNum = 3;
        b->setApplicationDialog(&dialog);
        sip_msg_struct_t relayed(sent[0].body.data(), sent[0].body.size(), 0, false);
        EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(&relayed, b), 0);
        ASSERT_EQ(dialog.requests.size(), 1u);
        const std::string& h = dialog.requests[0].headers;
        EXPECT_EQ(dialog.requests[0].method, "INFO");
        EXPECT_NE(h.find("User-Agent: Desk Phone 7.1\r\nsubject: lunch\r\n"), std::string::npos) << h;
        EXPECT_NE(h.find("Content-Type: text/plain\r\n"), std::string::npos) << h;
        EXPECT_EQ(h.find("10.0.0.9"), std::string::npos) << h;
        EXPECT_EQ(h.find("info-a"), std::string::npos) << h;
        EXPECT_EQ(dialog.requests[0].body, "hi");
        sipInfoHandlerDelete(b);
        b->setApplicationDialog(nullptr);
        b->setSipAppl(nullptr);
    }
}

TEST_F(cInfoHandlerTest, EngineFacilityWithoutDialogOrOfAnotherKind)
{
    cSipContext* ctx = call(eCompleted);
    ctx->setApplicationDialog(nullptr);
    // No dialog: a FACILITY 204 with 500, the same exchange id, no data.
    auto request = facilityRecord(200, 17, {{6, "INFO sip:x SIP/2.0\r\n\r\n"}});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(request.get(), ctx), 0);
    std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].notification, 204);
    EXPECT_EQ(sent[0].index, 17);
    EXPECT_EQ(sent[0].responseCode, 500);
    EXPECT_EQ(sent[0].pduLength, 0u);
    EXPECT_EQ(sent[0].length, 644u);

    // A flash-hook request on a basic call leg sends nothing; an unknown
    // notification is refused.
    ctx->setApplicationDialog(&m_recDialog);
    auto flash = facilityRecord(0, 0, {}, 5);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(flash.get(), ctx), 0);
    EXPECT_TRUE(m_recDialog.requests.empty());
    auto odd = facilityRecord(205, 1, {});
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(odd.get(), ctx), 0);
    EXPECT_TRUE(facilities().empty());
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(odd.get(), nullptr), 1);
    cUceFacility kinds;
    for (int32_t n : {199, 200, 204, 205})
    {
        kinds.m_notificationIndicator = n;
        EXPECT_EQ(cSipInfoHandler::isInfoHdlUceFac(&kinds), n >= 200 && n <= 204) << n;
    }
}

// A flash hook of the engine on a trunk leg becomes the trunk's flash-hook
// INFO in the leg's dialog; its exchange takes the handler's next index and
// waits in the flash-hook state, and the INFO's response only ends it (no
// FACILITY goes back). A trunk leg that holds an ENUM look-up sends nothing,
// and one without dialog drops the request.
TEST_F(cInfoHandlerTest, FlashHookOfTheEngineGoesOutAsTheTrunksInfo)
{
    cSipContext* ctx = call(eCompleted, "info-flash@h");
    ASSERT_NE(ctx, nullptr);
    cSipNNIAppl trunk;
    trunk.setCallContext(ctx);
    ctx->setSipAppl(&trunk);
    ctx->setApplKind(SIP_APPL_NETELEM);
    ctx->setUaType(UA_CLIENT);
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);

    auto flash = facilityRecord(0, 0, {}, 5);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(flash.get(), ctx), 0);
    ASSERT_EQ(m_recDialog.requests.size(), 1u);
    EXPECT_EQ(m_recDialog.requests[0].method, "INFO");
    EXPECT_EQ(m_recDialog.requests[0].body, "event flashhook\r\n");
    ASSERT_EQ(h->exchanges().count(), 1);
    const cSipInfoTx* record = h->exchanges().front();
    EXPECT_TRUE(record->m_fromEngine);
    EXPECT_EQ(record->m_index, 1);
    EXPECT_EQ(record->m_state, 2);
    EXPECT_EQ(record->m_cseq, 11);

    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKf\r\n"
                                    "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: info-flash@h\r\n"
                                    "CSeq: 11 INFO\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(deliverResponse(h, ok.get(), cSipEvent::e2XXResponse), 0);
    EXPECT_EQ(h->exchanges().count(), 0);
    EXPECT_TRUE(facilities().empty());

    // The ENUM look-up of the leg keeps the flash hook back.
    sipDlpInterfaceMake(ctx);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(flash.get(), ctx), 0);
    EXPECT_EQ(m_recDialog.requests.size(), 1u);
    sipDlpInterfaceDelete(ctx);

    // Without dialog: dropped, and the engine gets no answer either.
    ctx->setApplicationDialog(nullptr);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(flash.get(), ctx), 0);
    EXPECT_EQ(h->exchanges().count(), 0);
    EXPECT_TRUE(facilities().empty());

    // The next flash hook takes the next index.
    ctx->setApplicationDialog(&m_recDialog);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(flash.get(), ctx), 0);
    ASSERT_EQ(h->exchanges().count(), 1);
    EXPECT_EQ(h->exchanges().front()->m_index, 2);
    sipInfoHandlerDelete(ctx);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    ctx->setSipAppl(&m_callAppl);
}

// On a trunk leg an engine FACILITY that carries header lines and a MIME body
// passes them on in its INFO, except a flash hook: its INFO is the trunk's
// flash-hook INFO whatever the FACILITY carries.
TEST_F(cInfoHandlerTest, TrunkInfoTakesTheFacilitysItemsExceptForAFlashHook)
{
    const std::map<int, std::string> items = {{13, "Content-Type: text/plain"}, {1, "abc"}};
    struct
    {
        const char* name;
        int32_t notification;
        int32_t infoType;
        const char* body;
        bool relayedLine;
    } const cases[] = {
        {"an INFO request of the engine", 200, 7, "abc", true},
        {"a flash hook", 0, 5, "event flashhook\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = call(eCompleted, std::string("info-items-") + std::to_string(c.infoType) + "@h");
        ASSERT_NE(ctx, nullptr);
        cSipNNIAppl trunk;
        trunk.setCallContext(ctx);
        ctx->setSipAppl(&trunk);
        ctx->setApplKind(SIP_APPL_NETELEM);
        ctx->setUaType(UA_CLIENT);
        m_recDialog.requests.clear();

        auto facility = facilityRecord(c.notification, 3, items, c.infoType);
        EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(facility.get(), ctx), 0);
        ASSERT_EQ(m_recDialog.requests.size(), 1u);
        const auto& sent = m_recDialog.requests[0];
        EXPECT_EQ(sent.method, "INFO");
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.headers.find("Content-Type: text/plain\r\n") != std::string::npos, c.relayedLine)
            << sent.headers;
        EXPECT_EQ(sent.headers.find("Content-Type: application/x-flash-hook;version=1.0\r\n") != std::string::npos,
                  !c.relayedLine)
            << sent.headers;

        sipInfoHandlerDelete(ctx);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        ctx->setSipAppl(&m_callAppl);
    }
}

// A QSIG call's FACILITY that is one of the INFO handler's notifications is
// the handler's too: without a dialog it is answered with a FACILITY 204.
TEST_F(cInfoHandlerTest, QsigCallsInfoNotificationGoesToTheInfoHandler)
{
    cSipContext* ctx = call(eCompleted);
    ctx->setApplKind(SIP_APPL_QSIG);
    ctx->setApplicationDialog(nullptr);
    auto request = facilityRecord(200, 23, {{6, "INFO sip:x SIP/2.0\r\n\r\n"}});
    EXPECT_EQ(sipControl.sipHandleUceMsg(request.get(), ctx, false), 0);
    const std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].notification, 204);
    EXPECT_EQ(sent[0].index, 23);
    EXPECT_EQ(sent[0].responseCode, 500);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
}

TEST(InfoBody, MultipartBodyIsRebuiltWithItsDelimiters)
{
    struct
    {
        const char* boundary;
        const char* delimiter;
    } const cases[] = {{"\"abc\"", "--abc"}, {"xyz", "--xyz"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.boundary);
        const std::string d = c.delimiter;
        const std::string body = d + "\r\nContent-Type: text/plain\r\n\r\none\r\n" + d +
                                 "\r\nContent-Type: application/x-two\r\n\r\ntwo\r\n" + d + "--\r\n";
        const std::string text = infoText(std::string("Content-Type: multipart/mixed;boundary=") + c.boundary + "\r\n",
                                          body);
        auto rec = siptest::parsedRecord(text);
        const std::string rebuilt = cSipInfoHandler::build_transparent_body(rec->pSipObject);
        EXPECT_EQ(rebuilt.rfind(d + "\r\n", 0), 0u) << rebuilt;
        EXPECT_NE(rebuilt.find("one\r\n" + d + "\r\n"), std::string::npos) << rebuilt;
        EXPECT_EQ(rebuilt.substr(rebuilt.size() - d.size() - 4), d + "--\r\n") << rebuilt;
    }
    auto plain = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "just text"));
    EXPECT_EQ(cSipInfoHandler::build_transparent_body(plain->pSipObject), "just text");
}

// An INFO as the signalling manager hands it over: the handler makes its
// server transaction, the transaction hands the request up, the FACILITY
// goes to the engine; the engine's answer goes out on the wire as the
// response of that transaction, to the INFO's sender, with the INFO's own
// lines.
TEST_F(cInfoHandlerTest, ReceivedInfoIsAnsweredOnTheWireThroughItsOwnTransaction)
{
    const cSipCmnControl saved = sipCmnControl;
    cSipTimerTxData* const savedStore = pSipTimerTxData;
    auto store = std::make_unique<cSipTimerTxData>();
    store->init();
    pSipTimerTxData = store.get();
    for (int path = 0; path < 6; ++path)
        sipCmnControl.setTtudAlias(path, kEngine);
    sipCmnControl.setMultiThreaded(false);

    cSipContext* ctx = call(eCompleted);
    ASSERT_NE(ctx, nullptr);
    auto rec = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "hi"));
    rec->m_transport = WIB_TT_UDP;
    rec->m_remoteAddr.m_addr.setIPAddress("10.0.0.2");
    rec->m_remoteAddr.m_port = 5060;
    EXPECT_EQ(cSipInfoHandler::handleInfoMsg(rec.get(), ctx), 0);
    std::vector<sFacility> sent = facilities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].notification, 200);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].items.at(6).rfind("INFO sip:2001@10.0.0.1 SIP/2.0\r\n", 0), 0u);
    EXPECT_EQ(sent[0].items.at(1), "hi");
    cSipInfoHandler* h = cSipInfoHandler::of(ctx);
    ASSERT_EQ(h->exchanges().count(), 1);
    ASSERT_NE(h->exchanges().front()->m_pTx, nullptr);
    EXPECT_STREQ(h->exchanges().front()->m_pTx->m_method, "INFO");

    auto busy = facilityRecord(204, 1, {}, 7, 486);
    EXPECT_EQ(cSipInfoHandler::handleUceFacilityMsg(busy.get(), ctx), 0);
    std::string answer;
    sEngineMsg m;
    while (answer.empty() && receive(m, 5000))
        if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.find("SIP/2.0 486") != std::string::npos)
            answer = m.body.substr(m.body.find("SIP/2.0 486"));
    EXPECT_EQ(answer.rfind("SIP/2.0 486 Busy Here\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("CSeq: 5 INFO\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("branch=z9hG4bK-i1"), std::string::npos) << answer;
    EXPECT_EQ(h->exchanges().count(), 0);

    store->cleanUpHashTable(true);
    pSipTimerTxData = savedStore;
    sipCmnControl = saved;
    drain();
}

TEST_F(cInfoHandlerTest, InfoEntryNeedsRecordAndContextAndAResponseItsTransaction)
{
    cSipContext* ctx = call(eCompleted);
    auto rec = siptest::parsedRecord(infoText("Content-Type: text/plain\r\n", "x"));
    EXPECT_EQ(cSipInfoHandler::handleInfoMsg(nullptr, ctx), 1);
    EXPECT_EQ(cSipInfoHandler::handleInfoMsg(rec.get(), nullptr), 1);
    EXPECT_EQ(ctx->m_infoHandler, nullptr);
    // A response to an INFO no transaction of this process sent: dropped,
    // though the call now has its handler.
    auto stray = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKnone\r\n"
                                       "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: info-a@h\r\n"
                                       "CSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(cSipInfoHandler::handleInfoMsg(stray.get(), ctx), 1);
    EXPECT_NE(ctx->m_infoHandler, nullptr);
    EXPECT_TRUE(facilities().empty());
    // The process control's INFO entry gives the handler's results as they
    // are.
    EXPECT_EQ(sipControl.sipHandleInfoMsg(nullptr, ctx), 1);
    EXPECT_EQ(sipControl.sipHandleInfoMsg(rec.get(), nullptr), 1);
    EXPECT_EQ(sipControl.sipHandleInfoMsg(stray.get(), ctx), 1);
    EXPECT_TRUE(facilities().empty());
}
