// Message bodies of outgoing messages, byte for byte: the SDP alone, the
// multipart bodies with their parts in order, the recording metadata of a
// 200 OK and of an ACK, and the plain bodies without SDP.
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "headerFields.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipTrace.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Adds and overrides nothing, so the bodies the tests compare come from cSipBaseCallpAppl itself.
class cBodyAppl : public cSipBaseCallpAppl
{
};

// Comes to 85 bytes, the last CRLF included. Where this SDP is the whole body, the expected
// Content-Length is therefore 85.
const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";

// Builds the expected text of one body part. Each line in headers must bring its own CRLF, because
// only the blank line after them is added here.
std::string part(const std::string& headers, const std::string& content)
{
    // The content is followed by a CRLF of its own, even when it already ends in one. The SDP ends
    // in CRLF, so in an expected body two line ends stand between its last line and the next
    // boundary.
    return "--unique-boundary-1\r\n" + headers + "\r\n" + content + "\r\n";
}

// Starts with a CRLF on top of the one that part() puts after its content, so an empty line stands
// before the closing boundary. Comparisons are byte for byte, so neither line end may be dropped.
const std::string kClose = "\r\n--unique-boundary-1--\r\n";

// The request as its dialog puts it on the wire, with the header lines and
// the body the application built.
std::string onTheWire(cMidDialogSendMsgData& data, const std::string& headers, const char* method)
{
    // A new dialog for each call, so that nothing a former message left in a dialog can show up in
    // this one.
    cSipDialogBase dialog;
    dialog.setCallId("body@h");
    dialog.setLocalTag("b1");
    dialog.setUris("sip:b@192.0.2.7", "sip:a@192.0.2.6");
    dialog.setRemoteTarget("sip:b@192.0.2.7:5070");
    dialog.setLocalTargetUri("sip:a@192.0.2.6:5060");
    // Replaces whatever headers data held. The body needs no such step, since constructSipBody has
    // already stored it in data.m_body.
    data.m_headers = headers;
    // The unique_ptr takes over the message that buildDialogRequest returns. A null result becomes
    // an empty string, in which lengthLines finds no line, so the caller's comparison fails
    // instead of a null pointer being read.
    std::unique_ptr<cSipMsg> sent(dialog.buildDialogRequest(data, method, "z9hG4bKbody", 2, false));
    return sent != nullptr ? std::string(sent->m_text.c_str()) : std::string();
}

// The values of a message's body-length lines, in full or compact form.
std::vector<std::string> lengthLines(const std::string& wire)
{
    std::vector<std::string> values;
    // The first empty line ends the headers. Text in the body that looks like a length line lies
    // behind it and is not counted.
    const std::size_t end = wire.find("\r\n\r\n");
    // Starts at the CRLF that closes the request line, so the request line itself is never taken
    // for a header. Without any CRLF the loop does not run and the result is empty.
    std::size_t at = wire.find("\r\n");
    while (at != std::string::npos && at < end)
    {
        const std::size_t next = wire.find("\r\n", at + 2);
        // The line without its CRLFs: at points to the CRLF before it and next to the one after
        // it. For the last header line next equals end, which stops the loop after that line.
        const std::string line = wire.substr(at + 2, next - at - 2);
        const std::size_t colon = line.find(':');
        // A line without a colon gets an empty name and so matches neither form.
        const std::string name = line.substr(0, colon == std::string::npos ? 0 : colon);
        // Letter case is ignored and leading spaces of the value are skipped: "Content-Length: 5"
        // gives "5", and "l: 99" gives "99". The values stay text and keep their order, so a
        // caller sees duplicates as further entries.
        if (strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "l") == 0)
            values.push_back(line.substr(line.find_first_not_of(' ', colon + 1)));
        at = next;
    }
    return values;
}
// The boundary named here has to be the one that part() and kClose write after their two dashes.
const std::string kMultipartType = "Content-Type: multipart/mixed;boundary=unique-boundary-1\r\n";

// Gives each test a new context, an empty SETUP and an application. Tests either call build(),
// which checks the length on every call, or call constructSipBody on m_appl directly.
class BodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx = std::make_unique<cSipContext>();
        m_ctx->init();
        m_setup = std::make_unique<cUceSetup>();
        // The message only points to the SETUP that m_setup owns, so later changes to m_setup are
        // seen through m_platform. The length covers the fixed part alone; a test that adds
        // variable data to the SETUP has to set it again.
        m_platform = VytComMsg_t{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(cUceSetup::kFixedLength), m_setup.get()};
    }
    // buildSipMsgBody's body, and the headers it wrote.
    std::string build(const std::string& method, const std::string& cseq, const void* data,
                      cSipDialogBase* dialog = nullptr, const std::string& sdp = kSdp)
    {
        // m_headers outlives the call so that the test can look at it afterwards. Clearing it
        // first leaves only the lines of the latest build.
        m_headers.clear();
        std::string body;
        const int length = m_appl.buildSipMsgBody(m_ctx.get(), dialog, m_headers, body, sdp, method, cseq, data);
        // The returned length, the size of the text and the Content-Length line must agree.
        // Because this is checked here, a test that compares only the body still covers its
        // length, and an empty body must say "Content-Length: 0".
        EXPECT_EQ(length, static_cast<int>(body.size()));
        EXPECT_NE(m_headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
            << m_headers;
        return body;
    }
    // Held by pointer so that a test can move the context away, which makes build() pass null, or
    // put a new one in its place.
    std::unique_ptr<cSipContext> m_ctx;
    std::unique_ptr<cUceSetup> m_setup;
    // Refers to m_setup without owning it; it is valid only as long as that object is not
    // replaced.
    VytComMsg_t m_platform{};
    cBodyAppl m_appl;
    std::string m_headers;
};
} // namespace

TEST_F(BodyTest, SdpAloneWithoutEventDataOrWhenEmpty)
{
    // Null event data and no dialog leave nothing that could add a part, so the SDP goes out
    // unwrapped, with its own type in the message headers.
    EXPECT_EQ(build("INVITE", "INVITE", nullptr), kSdp);
    EXPECT_EQ(m_headers, "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(kSdp.size()) + "\r\n");
    // An INVITE without SDP text still says what its (empty) body is.
    EXPECT_EQ(build("INVITE", "INVITE", nullptr, nullptr, ""), "");
    EXPECT_EQ(m_headers, "Content-Type: application/sdp\r\nContent-Length: 0\r\n");
}

TEST_F(BodyTest, TrunkInviteCarriesTheLinPart)
{
    // The LIN part takes all of this together: an outgoing call, application type 1, a SETUP
    // marked as having the data, and LIN type 1. The loop below changes one value at a time.
    m_ctx->m_uaType = UA_CLIENT;
    m_ctx->m_applType = 1;
    m_setup->m_ecsPresent = 1;
    m_setup->m_ecsLinType = 1;
    std::strcpy(m_setup->m_ecsLin, "0123456789");
    cSipCtxApplRequest request;
    request.m_uceMsg = &m_platform;
    const std::string body = build("INVITE", "INVITE", &request);
    // The LIN follows the SDP, and its text gets the prefix "LIN=". A second part is what turns
    // the body into a multipart one.
    EXPECT_EQ(body, part("Content-Type: application/sdp\r\n", kSdp) +
                        part("Content-Type: text/plain\r\nContent-Disposition: render; handling=optional\r\n",
                             "LIN=0123456789") +
                        kClose);
    EXPECT_EQ(m_headers, kMultipartType + "Content-Length: " + std::to_string(body.size()) + "\r\n");

    // Another LIN type, or a basic call, passes no LIN.
    struct
    {
        uint8_t type;
        int32_t appl;
    } const others[] = {{2, 1}, {1, 0}};
    // The request still points to m_platform and through it to m_setup, so each change reaches the
    // next build. Type 2 fails on the LIN type, application type 0 fails on the kind of call, and
    // both bodies fall back to the bare SDP.
    for (const auto& o : others)
    {
        m_setup->m_ecsLinType = o.type;
        m_ctx->m_applType = o.appl;
        EXPECT_EQ(build("INVITE", "INVITE", &request), kSdp) << int(o.type) << " " << o.appl;
    }
}

// The emergency-data writer is asked with the SETUP of every multipart
// outgoing INVITE: a SETUP without emergency parts gets nothing from it
// but its trace; an incoming call's INVITE, or a body of SDP alone, never
// asks it.
TEST_F(BodyTest, AMultipartOutgoingInviteAsksForTheEmergencyPartsOfItsSetup)
{
    // These settings hold for all the cases; the loop varies the call's direction, the LIN type
    // and the interception part.
    m_ctx->m_applType = 1;
    m_setup->m_ecsPresent = 1;
    std::strcpy(m_setup->m_ecsLin, "0123456789");
    const std::string linPart =
        part("Content-Type: text/plain\r\nContent-Disposition: render; handling=optional\r\n", "LIN=0123456789");
    const std::string interceptPart =
        part("Content-Type: application/vnd.brandel.ombrin;charset=us-ascii\r\nContent-Transfer-Encoding: "
             "7bit\r\nContent-Disposition: signal; handling=required\r\n",
             "CALEA-DATA");
    // The incoming case has a LIN of type 1 as well but gets no LIN part, so interception is what
    // makes its body multipart. That separates the two conditions: multipart alone does not lead
    // to a request for emergency parts, and neither does an outgoing call alone.
    struct
    {
        const char* name;
        eUaType ua;
        uint8_t linType;
        bool intercept;
        std::string body;
        bool asked;
    } const cases[] = {
        {"outgoing, LIN", UA_CLIENT, 1, false, part("Content-Type: application/sdp\r\n", kSdp) + linPart + kClose,
         true},
        {"incoming, interception", UA_SERVER, 1, true,
         part("Content-Type: application/sdp\r\n", kSdp) + interceptPart + kClose, false},
        {"outgoing, SDP alone", UA_CLIENT, 2, false, kSdp, false},
    };
    // The request to the emergency writer shows only in the trace, so the trace has to be on
    // before the first build.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        m_ctx->m_uaType = c.ua;
        m_setup->m_ecsLinType = c.linType;
        cSipCtxApplRequest request;
        request.m_uceMsg = &m_platform;
        if (c.intercept)
        {
            request.m_flags = cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
            request.m_interceptBody = "CALEA-DATA";
        }
        // The trace file keeps growing. Remembering its size before the build lets the substr
        // below look at the lines of this case alone.
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_EQ(build("INVITE", "INVITE", &request), c.body) << c.name;
        const std::string traced = vyttest::readFile(path).substr(before);
        // The SETUP has no emergency parts, so the writer's line about a missing PDU stands for
        // the fact that it was asked. Both directions are checked: present when asked, absent when
        // not.
        EXPECT_EQ(traced.find("] No Transparent Body PDU ") != std::string::npos, c.asked) << c.name << "\n"
                                                                                           << traced;
    }
    // The mask is not part of the fixture and would stay on for later tests. The loop uses only
    // EXPECT checks, which do not leave the function, so this line is reached even after a failed
    // case.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// An outgoing INVITE says it cannot check for a LIN only when no engine
// message came with it; one made from another engine message (a media
// change) has no SETUP to read and says nothing.
TEST_F(BodyTest, OnlyAnInviteWithoutItsEngineMessageCannotCheckForTheLin)
{
    // An outgoing call of application type 1, the kind that looks for a LIN. The SETUP is given
    // none, so the three bodies are equal and only the trace tells the cases apart.
    m_ctx->m_uaType = UA_CLIENT;
    m_ctx->m_applType = 1;
    cUceMediaInfo media;
    // Points to media on the stack, which therefore has to live as long as the loop that uses the
    // message.
    VytComMsg_t mediaMsg{UCE_MSGTYPE_MEDIAINFO, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceMediaInfo::kFixedLength),
                         &media};
    struct
    {
        const char* name;
        const VytComMsg_t* msg;
        bool traced;
    } const cases[] = {
        {"no engine message", nullptr, true},
        {"the call's SETUP", &m_platform, false},
        {"a media change", &mediaMsg, false},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        cSipCtxApplRequest request;
        request.m_uceMsg = c.msg;
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_EQ(build("INVITE", "INVITE", &request), kSdp) << c.name;
        const std::string traced = vyttest::readFile(path).substr(before);
        EXPECT_EQ(traced.find("] UCE Message is not available cannot check for LIN") != std::string::npos, c.traced)
            << c.name << "\n" << traced;
        // The decision line follows in every case.
        EXPECT_NE(traced.find("] Multipart=0,"), std::string::npos) << c.name << "\n" << traced;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(BodyTest, InterceptionPartAfterTheSdpAndMimeVersionOnATrunk)
{
    cSipCtxApplRequest request;
    // The flag announces the interception text and m_interceptBody holds it; the tests set the two
    // together.
    request.m_flags = cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
    request.m_interceptBody = "CALEA-DATA";
    const std::string parts =
        part("Content-Type: application/sdp\r\n", kSdp) +
        part("Content-Type: application/vnd.brandel.ombrin;charset=us-ascii\r\nContent-Transfer-Encoding: "
             "7bit\r\nContent-Disposition: signal; handling=required\r\n",
             "CALEA-DATA") +
        kClose;
    EXPECT_EQ(build("INVITE", "INVITE", &request), parts);
    // The context has not been given application type 1 yet. The parts are the same in both
    // builds, and only the MIME-Version line depends on that type.
    EXPECT_EQ(m_headers.find("MIME-Version"), std::string::npos);
    m_ctx->m_applType = 1;
    EXPECT_EQ(build("INVITE", "INVITE", &request), parts);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". MIME-Version has to come before the Content-Type line.
    EXPECT_EQ(m_headers.rfind("MIME-Version: 1.0\r\n" + kMultipartType, 0), 0u) << m_headers;
}

TEST_F(BodyTest, JsonPartOnlyOnACapableDialogAndNeverOnAnSdpOnlyOne)
{
    // The new dialog does not have DLG_MORVEL_SUPPORT, so the first build shows that the JSON flag
    // on the request is not enough.
    cSipDialogBase dialog;
    cSipCtxApplRequest request;
    request.m_flags = cSipCtxApplRequest::FLAG_JSON_BODY | cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
    request.m_jsonBody = "{\"a\":1}";
    request.m_interceptBody = "C";
    const std::string json =
        part("Content-Type: application/json\r\nContent-Disposition: signal; handling=optional\r\n", "{\"a\":1}");
    EXPECT_EQ(build("INVITE", "INVITE", &request, &dialog).find("application/json"), std::string::npos);
    dialog.setFlag(DLG_MORVEL_SUPPORT, true);
    std::string body = build("INVITE", "INVITE", &request, &dialog);
    // The sizes are unsigned. On a shorter body the subtraction below would wrap around to a huge
    // position and substr would throw, so the test stops here first.
    ASSERT_GE(body.size(), json.size() + kClose.size());
    // Compares only the tail, which shows that the JSON part comes last, behind the SDP and the
    // interception part.
    EXPECT_EQ(body.substr(body.size() - json.size() - kClose.size()), json + kClose);
    // An empty JSON text is no part; the body it was taken for stays
    // multipart, with the parts it has.
    request.m_jsonBody.clear();
    // Interception is switched off here, so no other part can be the reason for the multipart
    // body.
    request.m_flags = cSipCtxApplRequest::FLAG_JSON_BODY;
    EXPECT_EQ(build("INVITE", "INVITE", &request, &dialog),
              part("Content-Type: application/sdp\r\n", kSdp) + kClose);
    EXPECT_NE(m_headers.find(kMultipartType), std::string::npos) << m_headers;
    // Both flags are put back for the SDP-only dialog at the end of the test, which has to refuse
    // parts that would otherwise be sent.
    request.m_flags = cSipCtxApplRequest::FLAG_JSON_BODY | cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
    // The answer to an INVITE carries its JSON part, with or without the
    // call's context.
    cSipCtxApplResponse answer;
    answer.m_flags = cSipCtxApplResponse::FLAG_JSON_BODY;
    answer.m_jsonBody = "{\"a\":1}";
    for (const bool withContext : {true, false})
    {
        SCOPED_TRACE(withContext ? "with context" : "without context");
        std::unique_ptr<cSipContext> kept;
        // Moving the context out leaves m_ctx null, so build() passes a null context, while kept
        // holds the object until it is moved back at the end of the round.
        if (!withContext)
            kept = std::move(m_ctx);
        body = build("200", "INVITE", &answer, &dialog);
        ASSERT_GE(body.size(), json.size() + kClose.size());
        EXPECT_EQ(body.substr(body.size() - json.size() - kClose.size()), json + kClose);
        if (!withContext)
            m_ctx = std::move(kept);
    }
    // The JSON of an answer makes its body multipart on any dialog; the
    // JSON part itself goes only to a dialog that takes JSON.
    dialog.setFlag(DLG_MORVEL_SUPPORT, false);
    // The choice of a multipart body and the choice of its parts are separate steps. Here the flag
    // decides the first and the dialog refuses the second, which leaves the SDP as the only part.
    EXPECT_EQ(build("200", "INVITE", &answer, &dialog), part("Content-Type: application/sdp\r\n", kSdp) + kClose);
    EXPECT_NE(m_headers.find(kMultipartType), std::string::npos) << m_headers;
    dialog.setFlag(DLG_MORVEL_SUPPORT, true);
    // A dialog whose peer takes SDP only never gets a multipart body.
    request.m_jsonBody = "{}";
    // The dialog still has DLG_MORVEL_SUPPORT, and the request still has both flags and both
    // texts. The media type limit alone brings the body back to bare SDP, and it wins over them.
    dialog.m_allowedMediaType = 1;
    EXPECT_EQ(build("INVITE", "INVITE", &request, &dialog), kSdp);
    EXPECT_EQ(m_headers.rfind("Content-Type: application/sdp\r\n", 0), 0u);
}

TEST_F(BodyTest, RecordedIncomingCallAnswersWithMetadataAndRequireSiprec)
{
    // Metadata goes into the answer only for an incoming call that needs recording. The builds
    // before and after the main one each leave one of these conditions out.
    m_ctx->m_uaType = UA_SERVER;
    cSipCtxApplResponse response;
    EXPECT_EQ(build("200", "INVITE", &response), kSdp);  // no recording needed
    m_ctx->m_recordingSessionNeeded = 1;
    std::strcpy(m_ctx->m_sipRecInfo.m_sessionId, "S1");
    std::strcpy(m_ctx->m_sipRecInfo.m_startTime, "2026-12-17T10:00:00Z");
    const std::string body = build("200", "INVITE", &response);
    // Written out instead of using part(), because the XML that follows is not known byte for byte
    // and is parsed below.
    const std::string head = part("Content-Type: application/sdp\r\n", kSdp) +
                             "--unique-boundary-1\r\nContent-Type: application/rs-metadata\r\n"
                             "Content-Disposition: recording-session\r\n\r\n";
    ASSERT_EQ(body.rfind(head, 0), 0u) << body;
    // Makes sure that the closing text is there before its length is cut off below.
    ASSERT_EQ(body.substr(body.size() - kClose.size()), kClose);
    // The XML lies between head and the closing text. The extra 2 takes off the CRLF that ends
    // every part, so the parser gets the document alone.
    const std::string xml = body.substr(head.size(), body.size() - head.size() - kClose.size() - 2);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    int associated = 0;
    // Counts only the associations whose time is the recording's start time. child_value gives an
    // empty string when the element is missing, so such an entry counts as 0 and does not crash
    // the test.
    for (const pugi::xml_node n : doc.child("recording").children("participantsessionassoc"))
        associated += std::string(n.child_value("associate-time")) == "2026-12-17T10:00:00Z" ? 1 : 0;
    EXPECT_EQ(associated, 2);
    // Require comes before the Content-Type line of the multipart body.
    EXPECT_EQ(m_headers.rfind("Require: siprec\r\n" + kMultipartType, 0), 0u) << m_headers;
    // A 200 OK to another request, and an outgoing call, carry the SDP alone.
    EXPECT_EQ(build("200", "UPDATE", &response), kSdp);
    m_ctx->m_uaType = UA_CLIENT;
    EXPECT_EQ(build("200", "INVITE", &response), kSdp);
}

TEST_F(BodyTest, AckOfATransferredRecordedCallNamesThreeParticipantsOnce)
{
    cSipDialogBase dialog;
    cSipCtxApplRequest request;
    m_ctx->m_uaType = UA_SERVER;
    m_ctx->m_recordingSessionNeeded = 1;
    // The call is incoming, recorded and in state eCompleted, yet the first ACK has the SDP alone,
    // because the dialog's mark is required as well.
    m_ctx->m_state = eCompleted;
    EXPECT_EQ(build("ACK", "ACK", &request, &dialog), kSdp);  // dialog not marked
    dialog.setFlag(DLG_REC_TRANSFER_PARTICIPANT, true);
    const std::string body = build("ACK", "ACK", &request, &dialog);
    EXPECT_NE(body.find("Content-Type: application/rs-metadata"), std::string::npos);
    EXPECT_EQ(m_headers.find("Require"), std::string::npos);  // only a 200 OK says siprec
    pugi::xml_document doc;
    // Finds the XML by its first and last tags, so this test does not depend on the exact headers
    // of the metadata part.
    const std::size_t start = body.find("<?xml");
    ASSERT_NE(start, std::string::npos);
    // "</recording>" has 12 characters; adding 12 keeps the closing tag in the text, without which
    // the document would not parse.
    ASSERT_TRUE(doc.load_string(body.substr(start, body.find("</recording>") + 12 - start).c_str()));
    int participants = 0;
    for (const pugi::xml_node n : doc.child("recording").children("participant"))
        participants += n ? 1 : 0;
    EXPECT_EQ(participants, 3);
    // The mark is used once.
    EXPECT_FALSE(dialog.hasTransferTarget());
    EXPECT_EQ(build("ACK", "ACK", &request, &dialog), kSdp);
}

TEST_F(BodyTest, ConstructSipBodyStoresTheContextSdpOrAPlainBody)
{
    cMidDialogSendMsgData data;
    cSipCtxApplRequest request;
    cSipEvent event;
    // constructSipBody gets the request through the event. The pointer stays the same for the
    // whole test, so changes to request count for the next call.
    event.m_data = &request;
    std::string headers;

    // No SDP in the call: a MESSAGE carries its text.
    data.m_methodOrCode = data.m_cseqMethod = "MESSAGE";
    request.m_messageText = "hello";
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    // The body is read by pointer and length, so the check does not depend on a terminating zero.
    EXPECT_EQ(std::string(data.m_body.m_text, data.m_body.m_length), "hello");
    EXPECT_EQ(headers, "Content-Type: text/plain\r\nContent-Length: 5\r\n");

    // A NOTIFY has a body only during a transfer hand-off.
    data.m_methodOrCode = data.m_cseqMethod = "NOTIFY";
    request.m_notifyBody = "SIP/2.0 200 OK";
    headers.clear();
    // Clears the length of the MESSAGE body (5), so that the 0 expected below cannot be mixed up
    // with what the former call left there.
    data.m_body.m_length = 0;
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    // Having no body is not an error: the call returns 0, writes no header lines and leaves the
    // length at 0.
    EXPECT_EQ(data.m_body.m_length, 0u);
    EXPECT_EQ(headers, "");
    m_ctx->m_bits.m_transferHandoff = 1;
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(data.m_body.m_text, data.m_body.m_length), "SIP/2.0 200 OK");
    // The 14 characters of the status line are counted, but no Content-Type is written for this
    // body.
    EXPECT_EQ(headers, "Content-Length: 14\r\n");

    // With the call's SDP, an INVITE's body is built from it.
    cSdpNegotiator offer;
    ASSERT_EQ(offer.sdpParse(kSdp.c_str(), 0), 0);
    // The call's SDP now exists, so the INVITE is built from it, although the message text, the
    // NOTIFY text and the hand-off mark are still set. The method decides which of them is used.
    m_ctx->sipUpdateUceSideSdp(&offer);
    data.m_methodOrCode = data.m_cseqMethod = "INVITE";
    headers.clear();
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    const std::string body(data.m_body.m_text, data.m_body.m_length);
    // The SDP has been parsed and written out again, so the test looks for its media line and for
    // a length that matches the body, not for equal bytes.
    EXPECT_NE(body.find("m=audio 4000 RTP/AVP 0"), std::string::npos) << body;
    EXPECT_EQ(headers, "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n");
    // Without withSdp the INVITE has no body to send.
    headers.clear();
    // The context still has its SDP; only the withSdp argument changes from true to false.
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(headers, "");
}

TEST_F(BodyTest, TunnelledInfoAndTheAckOfACallTakenBackAfterHold)
{
    cMidDialogSendMsgData data;
    cSipCtxApplRequest request;
    cSipEvent event;
    event.m_data = &request;
    std::string headers;

    // An INFO of a FACILITY: its header lines join the headers, its MIME
    // text is the body. A line end inside the header text cannot start a
    // header of its own.
    auto facility = std::make_unique<cUceFacility>();
    const char lines[] = "Content-Type: application/x-data\r\nX-Evil: 1";
    const char mime[] = "payload";
    // init starts the PDU area and resets its length, so it has to come before the two addData
    // calls that go on from that length.
    facility->m_pduInfo.init(facility->m_pduLength, cUcePduInfo::kControlValue);
    // sizeof lines counts the terminating zero of the text as well, while the MIME text below is
    // added without its zero.
    ASSERT_EQ(facility->m_pduInfo.addData(lines, sizeof lines, cUcePduInfo::PDU_SIP_HEADER_LINES,
                                          facility->m_pduLength),
              PDU_OK);
    ASSERT_EQ(facility->m_pduInfo.addData(mime, sizeof mime - 1, cUcePduInfo::eTLV_SipMimeBody, facility->m_pduLength),
              PDU_OK);
    // sendLength is read after both items have been added, since the message length is fixed at
    // this point and is not updated later.
    VytComMsg_t platform{UCE_MSGTYPE_FACILITY, VYT_COM_MSG_VERSION, static_cast<int32_t>(facility->sendLength()),
                         facility.get()};
    request.m_uceMsg = &platform;
    data.m_methodOrCode = data.m_cseqMethod = "INFO";
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    // The CR and the LF each become a space, so "X-Evil: 1" ends up inside the value of the
    // Content-Type line. The length of 7 is that of "payload" alone.
    EXPECT_EQ(headers, "Content-Type: application/x-data  X-Evil: 1\r\nContent-Length: 7\r\n");
    EXPECT_EQ(std::string(data.m_body.m_text, data.m_body.m_length), "payload");

    // The same INFO on a dialog that takes JSON bodies carries none.
    cSipDialogBase dialog;
    dialog.setFlag(DLG_MORVEL_SUPPORT, true);
    headers.clear();
    data.m_body.m_length = 0;
    // Only the dialog argument differs from the call above, so the flag on the dialog is what
    // holds back both the tunnelled header lines and the body.
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, &dialog), 0);
    EXPECT_EQ(headers, "");
    EXPECT_EQ(data.m_body.m_length, 0u);

    // An ACK without SDP of a recorded incoming call restarts the recording.
    request.m_uceMsg = nullptr;
    data.m_methodOrCode = data.m_cseqMethod = "ACK";
    headers.clear();
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    EXPECT_EQ(headers, "");  // the call needs no recording
    m_ctx->m_uaType = UA_SERVER;
    m_ctx->m_recordingSessionNeeded = 1;
    // withSdp is true, but this context was never given an SDP, so the metadata is the whole body.
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
    const std::string body(data.m_body.m_text, data.m_body.m_length);
    // With a single body there are no parts: the type and disposition that would head a part go
    // into the message headers. Unlike the ACK that carries metadata next to its SDP, this one has
    // a Require line.
    EXPECT_EQ(headers, "Require: siprec\r\nContent-Type: application/rs-metadata\r\nContent-Disposition: "
                       "recording-session\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(body.c_str())) << body;
    // A send element in the stream association is the sign that the participant's stream is being
    // recorded again.
    EXPECT_TRUE(doc.child("recording").child("participantstreamassoc").child("send"));
}

TEST_F(BodyTest, EmergencyPartsOfAnOutgoingInviteAndTheJsonOfAReleasedCallsBye)
{
    // The SETUP's transparent emergency parts follow the SDP.
    m_ctx->m_uaType = UA_CLIENT;
    // The emergency parts are nested: the item with the location text goes into this group first,
    // and the group's content then becomes one item of the SETUP.
    cUcePduInfo group;
    group.init();
    // The text brings its own header line and empty line. The expected body therefore puts it
    // straight after the boundary, where part() would add a second empty line.
    const std::string pidf = "Content-Type: application/pidf+xml\r\n\r\n<p/>";
    ASSERT_EQ(group.addPduItem(57, pidf.data(), static_cast<uint32_t>(pidf.size())), PDU_OK);
    m_setup->m_pduInfo.init(m_setup->m_pduLength, cUcePduInfo::kControlValue);
    // Leaves out the group's own header, because addPduItem is given bare content and the item in
    // the SETUP takes the header's place.
    ASSERT_EQ(m_setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_NG911_BODY_PARTS, group.m_data + cUcePduInfo::kHeaderSize,
                                            group.length() - cUcePduInfo::kHeaderSize),
              PDU_OK);
    // Unlike addData, addPduItem is not handed the length field, so it is set by hand. This comes
    // before sendLength, so that the message length is taken from an up-to-date SETUP.
    m_setup->m_pduLength = m_setup->m_pduInfo.length();
    m_platform.length = static_cast<int32_t>(m_setup->sendLength());
    cSipCtxApplRequest request;
    request.m_uceMsg = &m_platform;
    EXPECT_EQ(build("INVITE", "INVITE", &request),
              part("Content-Type: application/sdp\r\n", kSdp) + "--unique-boundary-1\r\n" + pidf + "\r\n" + kClose);
    EXPECT_EQ(m_headers.rfind(kMultipartType, 0), 0u) << m_headers;

    // A BYE on a dialog that takes JSON bodies carries the RELEASE's JSON.
    auto release = std::make_unique<cUceRelease>();
    const char json[] = "{\"cause\":16}";
    // sizeof json is 13 with the terminating zero. The BYE below still says 12, so the zero is not
    // sent as part of the body.
    ASSERT_EQ(release->m_pduInfo.addData(json, sizeof json, cUcePduInfo::eTLV_JSON_OBJECT, release->m_pduLength),
              PDU_OK);
    VytComMsg_t platform{UCE_MSGTYPE_RELEASE, VYT_COM_MSG_VERSION, static_cast<int32_t>(release->sendLength()),
                         release.get()};
    cSipCtxApplRequest bye;
    bye.m_uceMsg = &platform;
    cSipEvent event;
    event.m_data = &bye;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = data.m_cseqMethod = "BYE";
    cSipDialogBase dialog;
    dialog.setFlag(DLG_MORVEL_SUPPORT, true);
    std::string headers;
    // withSdp is false here, and the JSON goes out nevertheless; it does not depend on the SDP
    // switch.
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, false, false, nullptr, &dialog), 0);
    EXPECT_EQ(headers, "Content-Type: application/json\r\nContent-Length: 12\r\n");
    EXPECT_EQ(std::string(data.m_body.m_text, data.m_body.m_length), "{\"cause\":16}");
    // Without JSON support the BYE has no body.
    cSipDialogBase plain;
    headers.clear();
    // Removes the 12 left by the BYE above, so that a length of 0 really belongs to this call.
    data.m_body.m_length = 0;
    EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, false, false, nullptr, &plain), 0);
    EXPECT_EQ(headers, "");
    EXPECT_EQ(data.m_body.m_length, 0u);
}

// On a dialog that takes JSON bodies, only a released call's BYE asks for
// a body: a RELEASE without JSON gets the builder's trace and no body; any
// other message goes without a body and without the plain-body trace.
TEST_F(BodyTest, AJsonDialogAsksForTheReleasesJsonOnlyWithItsBye)
{
    // The RELEASE stays without any PDU data, so asking for its JSON leads to the trace line that
    // the cases look for.
    auto release = std::make_unique<cUceRelease>();
    VytComMsg_t platform{UCE_MSGTYPE_RELEASE, VYT_COM_MSG_VERSION, static_cast<int32_t>(release->sendLength()),
                         release.get()};
    cSipDialogBase dialog;
    dialog.setFlag(DLG_MORVEL_SUPPORT, true);
    // Each of the last two cases lacks one condition: the BYE has no RELEASE, and the INFO has one
    // but is the wrong method.
    struct
    {
        const char* method;
        const VytComMsg_t* msg;
        bool asked;
    } const cases[] = {
        {"BYE", &platform, true},
        {"BYE", nullptr, false},
        {"INFO", &platform, false},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + (c.msg != nullptr ? " with RELEASE" : ""));
        cSipCtxApplRequest request;
        request.m_uceMsg = c.msg;
        cSipEvent event;
        event.m_data = &request;
        cMidDialogSendMsgData data;
        data.m_methodOrCode = data.m_cseqMethod = c.method;
        std::string headers;
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, false, false, nullptr, &dialog), 0);
        const std::string traced = vyttest::readFile(path).substr(before);
        EXPECT_EQ(headers, "");
        EXPECT_EQ(data.m_body.m_length, 0u);
        // Headers and length are the same in the three cases, so this trace line is the only sign
        // of whether the JSON builder was called.
        EXPECT_EQ(traced.find("] Failed to build JSON body. PDU data is NULL") != std::string::npos, c.asked)
            << traced;
        EXPECT_EQ(traced.find("No Body is being passed to the stack."), std::string::npos) << traced;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(BodyTest, LocationPartNamedByTheGeolocationReferenceAndItsHeaders)
{
    const std::string pidf = "<presence entity=\"pres:a@example.org\"/>";
    m_ctx->m_uaType = UA_CLIENT;
    m_ctx->m_pidfLoBody = 1;
    // Has to come before the first getOptInfo(), whose result is used below without a check for
    // null.
    m_ctx->createOptInfo();
    m_ctx->getOptInfo()->m_pidfLoBody = pidf;
    // The space shows the escaping: "loc 1" becomes "loc%201", in the part's Content-ID and in the
    // Geolocation header alike, so that the two still match.
    std::strcpy(m_ctx->m_geolocRef, "cid:loc 1@lis.example");
    m_ctx->m_geolocRouting = 1;
    // Marks the geolocation data in the SETUP as present. The request below carries this SETUP,
    // and the build without event data, which lacks it, writes no Geolocation headers.
    setParam(*m_setup, UCE_MSGPARAM_EXT3_NG911GEOLOCATION);
    cSipCtxApplRequest request;
    request.m_uceMsg = &m_platform;
    const std::string location = part("Content-Type: application/pidf+xml\r\nContent-ID: <cid:loc%201@lis.example>\r\n",
                                      pidf);
    const std::string expected = part("Content-Type: application/sdp\r\n", kSdp) + location + kClose;
    const std::string body = build("INVITE", "INVITE", &request);
    EXPECT_EQ(body, expected);
    // Both Geolocation lines stand before the Content-Type line, and the routing value 1 is
    // written as "yes".
    EXPECT_EQ(m_headers, "Geolocation: <cid:loc%201@lis.example>\r\nGeolocation-Routing: yes\r\n" + kMultipartType +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n");

    // Without event data the location still goes, without Geolocation
    // headers; a keyset line call gets the part but not the headers.
    EXPECT_EQ(build("INVITE", "INVITE", nullptr), expected);
    EXPECT_EQ(m_headers.find("Geolocation"), std::string::npos);
    const int32_t kind = m_ctx->m_applType;
    // The kind of call affects only the Geolocation headers; the old value is kept and put back,
    // because the later builds expect the headers again.
    m_ctx->m_applType = SIP_APPL_KEYSET_LINE;
    EXPECT_EQ(build("INVITE", "INVITE", &request), expected);
    EXPECT_EQ(m_headers.find("Geolocation"), std::string::npos);
    m_ctx->m_applType = kind;

    // A SETUP that suppresses the location part keeps the headers; the
    // body stays multipart with the SDP alone.
    m_setup->m_ng911Data.m_suppressPidfLo = 1;
    EXPECT_EQ(build("INVITE", "INVITE", &request), part("Content-Type: application/sdp\r\n", kSdp) + kClose);
    EXPECT_EQ(m_headers.find("Geolocation: <cid:loc%201@lis.example>\r\n"), 0u);
    m_setup->m_ng911Data.m_suppressPidfLo = 0;

    // No location text: the body stays multipart with the SDP alone; no
    // location mark, or another method: SDP only.
    m_ctx->getOptInfo()->m_pidfLoBody.clear();
    EXPECT_EQ(build("INVITE", "INVITE", &request), part("Content-Type: application/sdp\r\n", kSdp) + kClose);
    m_ctx->getOptInfo()->m_pidfLoBody = pidf;
    // The location text is back and the mark is still set, so the method "200" is the only reason
    // for the bare SDP.
    EXPECT_EQ(build("200", "INVITE", nullptr), kSdp);
    // Clearing the mark, with the text still there, gives a bare SDP, whereas clearing the text
    // with the mark set gave a multipart body. The mark decides the form and the text decides the
    // part.
    m_ctx->m_pidfLoBody = 0;
    EXPECT_EQ(build("INVITE", "INVITE", nullptr), kSdp);
}

// Whatever the application's header lines say of the body's length, the
// message on the wire has one length line, the body's own, and parses.
TEST_F(BodyTest, EachBodyGoesOutWithOneLengthLineOfItsSize)
{
    auto facility = std::make_unique<cUceFacility>();
    const char mime[] = "payload";
    facility->m_pduInfo.init(facility->m_pduLength, cUcePduInfo::kControlValue);
    ASSERT_EQ(facility->m_pduInfo.addData(mime, sizeof mime - 1, cUcePduInfo::eTLV_SipMimeBody, facility->m_pduLength),
              PDU_OK);
    VytComMsg_t info{UCE_MSGTYPE_FACILITY, VYT_COM_MSG_VERSION, static_cast<int32_t>(facility->sendLength()),
                     facility.get()};
    // Like info above, this is captured by reference in the cases below and has to outlive the
    // loop.
    cSdpNegotiator offer;
    ASSERT_EQ(offer.sdpParse(kSdp.c_str(), 0), 0);

    struct sCase
    {
        const char* name;
        const char* method;
        // Fills in what the case needs in the request and the context before the body is built.
        std::function<void(cSipCtxApplRequest&, cSipContext&)> prepare;
        std::string extraHeaders;  // header lines the application adds after the body's
        std::size_t bodySize;
    };
    const std::vector<sCase> cases = {
        {"MESSAGE", "MESSAGE", [](cSipCtxApplRequest& r, cSipContext&) { r.m_messageText = "hello"; }, "", 5},
        {"transfer NOTIFY", "NOTIFY",
         [](cSipCtxApplRequest& r, cSipContext& c) {
             // The 14 characters and the CRLF make 16, so a body that ends in a line end must have
             // that line end counted and sent.
             r.m_notifyBody = "SIP/2.0 200 OK\r\n";
             c.m_bits.m_transferHandoff = 1;
         },
         "", 16},
        {"relayed INFO", "INFO", [&](cSipCtxApplRequest& r, cSipContext&) { r.m_uceMsg = &info; }, "", 7},
        {"INVITE with SDP", "INVITE", [&](cSipCtxApplRequest&, cSipContext& c) { c.sipUpdateUceSideSdp(&offer); }, "",
         kSdp.size()},
        {"a wrong compact length among the lines", "MESSAGE",
         [](cSipCtxApplRequest& r, cSipContext&) { r.m_messageText = "hello"; }, "l: 99\r\nX-After: 1\r\n", 5},
        {"a folded length line", "MESSAGE", [](cSipCtxApplRequest& r, cSipContext&) { r.m_messageText = "hello"; },
         "content-length :\r\n 40\r\nX-After: 1\r\n", 5},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A context kept from the case before would bring its hand-off mark or its SDP along; the
        // MESSAGE cases after the INVITE would then start with an SDP in the call.
        m_ctx = std::make_unique<cSipContext>();
        m_ctx->init();
        cSipCtxApplRequest request;
        c.prepare(request, *m_ctx);
        cSipEvent event;
        event.m_data = &request;
        cMidDialogSendMsgData data;
        data.m_methodOrCode = data.m_cseqMethod = c.method;
        std::string headers;
        // The checks on the wire text make sense only with a body that was built and has the
        // expected size, so a failure here ends the test.
        ASSERT_EQ(m_appl.constructSipBody(event, headers, m_ctx.get(), data, true, false, nullptr, nullptr), 0);
        ASSERT_EQ(data.m_body.m_length, c.bodySize);
        // The extra lines come after the body's own header lines, so the message is built from
        // headers that hold two differing lengths, such as 5 and 99.
        const std::string wire = onTheWire(data, headers + c.extraHeaders, c.method);
        // Compares the whole list, so a missing line, a second line and a wrong value all fail.
        // For "l: 99" the list has to be just "5".
        EXPECT_EQ(lengthLines(wire), std::vector<std::string>{std::to_string(c.bodySize)}) << wire;
        const std::size_t end = wire.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << wire;
        // The 4 skips the CRLF pair that ends the headers. Everything behind it has to be the
        // body, without a byte added or lost at the end.
        EXPECT_EQ(wire.substr(end + 4), std::string(data.m_body.m_text, data.m_body.m_length)) << wire;
        if (!c.extraHeaders.empty())
        {
            // The line after the wrong length is still there, so taking out a length line, even
            // one folded over two lines, does not swallow its neighbour.
            EXPECT_NE(wire.find("\r\nX-After: 1\r\n"), std::string::npos) << wire;
        }
        // The parser gets its own copy of the text, so wire is unchanged for the failure message
        // whatever parse does with its buffer.
        std::string copy = wire;
        cSip parsed;
        EXPECT_EQ(parsed.parse(copy.data(), static_cast<int>(copy.size())), 0) << wire;
    }
}
