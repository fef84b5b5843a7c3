// Offers rewritten for the destination endpoint and answers restored for
// the far side: best-effort SRTP in one or two m-lines, SRTP only, SDES and
// MIKEY media the endpoint cannot key, ANAT alternatives, ICE and DTLS; the
// message body built for an offer, a session refresh and an answer.
#include "VytTestDirs.h"
#include "XlaData.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipParsedMsg.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTrace.h"

#include "OpRtt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

namespace
{
// Adds nothing to the base application. Every leg holds one of its own, since the application is
// tied to one context and one active dialog.
class cIwAppl : public cSipBaseCallpAppl
{
};

// The session part shared by most offers below. It has the connection line, so the m-lines
// appended to it need none of their own.
const std::string kHead = "v=0\r\no=- 1 1 IN IP4 192.0.2.30\r\ns=-\r\nc=IN IP4 192.0.2.30\r\nt=0 0\r\n";
// An SDES key line. It belongs to the m-line it is appended after: the single RTP/AVP line in
// kOneMline and the RTP/SAVP line in kTwoMline.
const std::string kCrypto = "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
// Best-effort SRTP in one m-line per medium, and in two.
const std::string kOneMline = kHead + "m=audio 5004 RTP/AVP 0 8\r\n" + kCrypto;
// The plain and the secure m-line name the same port and payload types, so they are two ways to
// take one medium and not two media.
const std::string kTwoMline = kHead + "m=audio 5004 RTP/AVP 0 8\r\nm=audio 5004 RTP/SAVP 0 8\r\n" + kCrypto;
const std::string kPlain = kHead + "m=audio 5004 RTP/AVP 0 8\r\n";
// Two alternatives for one medium, tied by the ANAT group: mid 1 over IPv6 and mid 2 over IPv4.
// There is no connection line at session level, so each m-line brings its own.
const std::string kAnatOffer = "v=0\r\no=bob 280744730 28977631 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\n"
                               "a=group:ANAT 1 2\r\nm=audio 25000 RTP/AVP 0\r\nc=IN IP6 2001:db8::1\r\na=mid:1\r\n"
                               "m=audio 22334 RTP/AVP 0\r\nc=IN IP4 192.0.2.1\r\na=mid:2\r\n";

// Expects a text that parses. A failure is reported with the text but does not end the test, so
// the caller goes on with what the parser left.
cSdpNegotiator parsed(const std::string& text)
{
    cSdpNegotiator n;
    n.clear();
    EXPECT_EQ(n.sdpParse(text.c_str(), 0), 0) << text;
    return n;
}

// Gives the text an SDP object writes. The tests compare with textOf(parsed(x)) and not with x
// itself, so that a difference in layout between a source text and the writer does not count as a
// change.
std::string textOf(const cSdpNegotiator& n)
{
    // The buffer is larger than the offers used here and starts as zeros. getSDP writes a C string
    // into it, and the resize then cuts the string at the terminator, since otherwise every result
    // would be 20480 characters long.
    std::string t(20480, '\0');
    n.getSDP(t.data(), t.size());
    t.resize(std::strlen(t.c_str()));
    return t;
}

// The trace file of the process as written so far.
std::string traceText()
{
    // Binary mode keeps the text as long as the file. Tests take the size before a call and read
    // on from that position to get the lines of that call alone.
    std::ifstream in(OpRttTraceFilePath(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts how often a text occurs, moving on by one character after each match. The slash keeps the
// kinds of m-line apart: a search for RTP/AVP does not match within RTP/SAVP.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One outgoing call leg: a context whose application's active dialog goes
// to the endpoint under test.
struct sLeg
{
    // Comes from the store and is not deleted by the leg. What the leg owns is the cSdp it puts
    // into the context.
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    cIwAppl appl;

    // Ties the parts together in both directions: the context knows its application and dialog,
    // and the application knows its context and active dialog. The context and the dialog come
    // from the store, so a leg is made inside withApplStore.
    sLeg()
    {
        // Each leg of a case has a Call-ID of its own.
        static int legs = 0;
        // The first leg of the process gets iw1@h and its dialog iw1@h:local. The counter is
        // static, so the numbers run on through the tests.
        const std::string callId = "iw" + std::to_string(++legs) + "@h";
        int rc = -1;
        ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        dialog = newStoreDialog((callId + ":local").c_str());
        // gtest's ASSERT macros return from the function and cannot be used in a constructor,
        // hence EXPECT.
        EXPECT_NE(ctx, nullptr);
        EXPECT_NE(dialog, nullptr);
        appl.init();
        ctx->setSipAppl(&appl);
        appl.setCallContext(ctx);
        ctx->setApplicationDialog(dialog);
        appl.setActiveDialog(dialog);
        // The leg is an outgoing call by default. The recording test changes this to UA_SERVER to
        // get an incoming one.
        ctx->m_uaType = UA_CLIENT;
        ctx->m_sdpMsg = new cSdp();
    }
    // The context stays in the store after the leg has ended, while appl and the cSdp end with it.
    // Both pointers are therefore taken out of the context, so that it is not left pointing at
    // freed objects.
    ~sLeg()
    {
        delete ctx->m_sdpMsg;
        ctx->m_sdpMsg = nullptr;
        ctx->setSipAppl(nullptr);
    }
    // The offer as it leaves towards the dialog's endpoint, and the headers.
    std::string rewrite(const std::string& offer, std::string& headers)
    {
        // Every call parses the offer anew, so the constants stay as they are and a leg can send
        // the same offer twice. headers works both ways: the rewrite can take lines out of it and
        // add lines to it.
        cSdpNegotiator n = parsed(offer);
        appl.rewriteSdpOffer(n, headers, ctx, dialog);
        return textOf(n);
    }
};

// Sets the process-wide switches that choose the steps of a rewrite, so that nothing set by an
// earlier test decides the result. ICE and DTLS handling are turned off here, so a test that needs
// one turns it on after this call and not before.
void withSwitches(bool mikey, bool sdes, bool anat)
{
    sipCmnControl.m_bestEffortSRTP = mikey;
    sipCmnControl.m_bestEffortSRTPSDES = sdes;
    // ANAT support is held in both control objects, and the two are kept equal here.
    sipCmnControl.m_anatSupport = anat;
    sipControl.m_anatSupport = anat;
    sipCmnControl.m_iceInterworking = false;
    sipCmnControl.m_suppressDTLS = false;
}
} // namespace

TEST(SdpInterworkingTest, BestEffortOfferFollowsTheDestinationSrtpMode)
{
    withApplStore([] {
        withSwitches(true, true, false);
        // avpLines and savpLines count the m-lines that leave. From two m-lines, 1_M_LINE keeps
        // the RTP/AVP one (1, 0) and SRTP_ONLY the RTP/SAVP one (0, 1). A single m-line becomes
        // RTP/SAVP for SRTP_ONLY and is doubled for 2_M_LINE (1, 1). A record is written in the
        // rows where an m-line was taken out, and the two-m-line flag is set where one was added.
        struct
        {
            const char* name;
            const std::string& offer;
            int32_t mode;
            int avpLines, savpLines;
            bool recorded, twoMlineFlag;
        } const cases[] = {
            {"two m-lines to a 1_M_LINE endpoint", kTwoMline, SRTP_MODE_1_M_LINE, 1, 0, true, false},
            {"two m-lines to an SRTP_ONLY endpoint", kTwoMline, SRTP_MODE_SRTP_ONLY, 0, 1, true, false},
            {"one m-line to an SRTP_ONLY endpoint", kOneMline, SRTP_MODE_SRTP_ONLY, 0, 1, false, false},
            {"one m-line to a 2_M_LINE endpoint", kOneMline, SRTP_MODE_2_M_LINE, 1, 1, false, true},
            {"two m-lines to an AUTO endpoint", kTwoMline, SRTP_MODE_AUTO, 1, 1, false, false},
        };
        for (const auto& c : cases)
        {
            // A new leg for each row, so that a record or a kept offer of the row before cannot be
            // taken for this one's.
            sLeg leg;
            // Set in every row so that the SRTP mode is what decides. With the SDES switch on, an
            // endpoint without SDES would lose the secure media whatever its mode.
            leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, true);
            leg.dialog->setDestSrtpMode(c.mode);
            std::string headers;
            const std::string out = leg.rewrite(c.offer, headers);
            EXPECT_EQ(count(out, "RTP/AVP "), c.avpLines) << c.name << "\n" << out;
            EXPECT_EQ(count(out, "RTP/SAVP "), c.savpLines) << c.name << "\n" << out;
            EXPECT_EQ(leg.dialog->m_beSrtpIwSdpText[0] != '\0', c.recorded) << c.name;
            EXPECT_EQ(leg.dialog->getBESrtpInterworking(), c.twoMlineFlag) << c.name;
            // A changed offer is kept in the dialog as sent.
            const cSipDialogHeapBlock* block = leg.dialog->heapBlock();
            // Both sides are texts from the same writer, so they differ only if the content does.
            const bool changed = out != textOf(parsed(c.offer));
            // The block can be null when nothing was kept, so both pointers are tested. The test
            // stops on a mismatch because the next step reads through them.
            ASSERT_EQ(block != nullptr && block->m_modifiedOffer != nullptr, changed) << c.name;
            if (changed)
            {
                EXPECT_EQ(textOf(*block->m_modifiedOffer), out) << c.name;
            }
        }
    });
}

// A two-m-line offer: whenever the offer leaves modified (by this change or
// an earlier step of the rewrite) the interworking record is written and
// traced with the m-lines this change returned, none when it made none.
TEST(SdpInterworkingTest, TwoMlineOfferTracesItsRecordWheneverTheOfferIsModified)
{
    withApplStore([] {
        withSwitches(true, true, false);
        // The checks read the record from the trace file, so the information level has to be open
        // during the loop. The mask is process-wide and is closed again at the end.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        // modifiedBefore plays an earlier step of the rewrite that has already changed the offer.
        // With SRTP disabled this step changes nothing itself and just asks for removal through
        // removeSrtp, so the trace line depends on modifiedBefore. With 1_M_LINE it changes the
        // offer itself and the line is written in both rows.
        struct
        {
            const char* name;
            int32_t mode;
            bool modifiedBefore;
            bool traced;
            bool emptyRecord;
            bool removeSrtp;
        } const cases[] = {
            {"no SRTP, offer changed before", SRTP_MODE_DISABLED, true, true, true, true},
            {"no SRTP, offer unchanged", SRTP_MODE_DISABLED, false, false, true, true},
            {"one m-line endpoint", SRTP_MODE_1_M_LINE, false, true, false, false},
            {"one m-line endpoint, offer changed before", SRTP_MODE_1_M_LINE, true, true, false, false},
        };
        for (const auto& c : cases)
        {
            sLeg leg;
            leg.dialog->setDestSrtpMode(c.mode);
            cSdpNegotiator offer = parsed(kTwoMline);
            bool modified = c.modifiedBefore;
            bool removeSrtp = false;
            const std::size_t before = traceText().size();
            // Called directly and not through rewrite, so that modified can go in as true. Both
            // flags are passed by reference and read again below.
            leg.appl.sipBeSrtpInterworking(&offer, modified, removeSrtp);
            const std::string traced = traceText().substr(before);
            EXPECT_EQ(count(traced, "] mline=["), c.traced ? 1 : 0) << c.name << "\n" << traced;
            if (c.traced && c.emptyRecord)
            {
                EXPECT_NE(traced.find("] mline=[]"), std::string::npos) << c.name << "\n" << traced;
            }
            // The dialog's record shows what this step did and not whether a line was traced: the
            // first row writes a line with empty brackets and leaves the record empty.
            EXPECT_EQ(leg.dialog->m_beSrtpIwSdpText[0] == '\0', c.emptyRecord) << c.name;
            EXPECT_EQ(removeSrtp, c.removeSrtp) << c.name;
            // The flag can be raised here but not taken back: a true from an earlier step stays
            // true even when this step changes nothing.
            EXPECT_EQ(modified, c.modifiedBefore || c.mode == SRTP_MODE_1_M_LINE) << c.name;
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
    });
}

TEST(SdpInterworkingTest, AnswerGetsTheChangedMlinesBack)
{
    withApplStore([] {
        withSwitches(true, true, false);
        {
            // Two m-lines offered as one: the answer's m-line gets its
            // transport back.
            sLeg leg;
            leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, true);
            leg.dialog->setDestSrtpMode(SRTP_MODE_1_M_LINE);
            std::string headers;
            const std::string sent = leg.rewrite(kTwoMline, headers);
            // The answer is restored from this record, so an empty one would make the check below
            // meaningless.
            ASSERT_NE(leg.dialog->m_beSrtpIwSdpText[0], '\0');
            // The offer that was sent also serves as the endpoint's answer: a single RTP/AVP
            // m-line on port 5004.
            cSdpNegotiator answer = parsed(sent);
            leg.appl.handleBestEffortSRTPResponse(answer, leg.ctx);
            // The secure m-line the offer lost comes back, refused, in its
            // place: the answer has the two m-lines the offer had.
            EXPECT_NE(textOf(answer).find("m=audio 0 RTP/SAVP 0\r\nm=audio 5004 RTP/AVP 0 8\r\n"), std::string::npos)
                << textOf(answer);
        }
        {
            // One m-line offered as two: the answer loses its refused
            // (port 0) m-lines.
            sLeg leg;
            leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, true);
            leg.dialog->setDestSrtpMode(SRTP_MODE_2_M_LINE);
            std::string headers;
            leg.rewrite(kOneMline, headers);
            // The endpoint has refused the plain half with port 0 and taken the secure half on
            // port 6000. The far side offered one m-line and has to find one in the answer, so the
            // refused one is removed.
            cSdpNegotiator answer = parsed(kHead + "m=audio 0 RTP/AVP 0\r\nm=audio 6000 RTP/SAVP 0\r\n" + kCrypto);
            leg.appl.handleBestEffortSRTPResponse(answer, leg.ctx);
            const std::string out = textOf(answer);
            EXPECT_EQ(out.find("m=audio 0 "), std::string::npos) << out;
            EXPECT_NE(out.find("m=audio 6000 "), std::string::npos) << out;
        }
        {
            // No active dialog: the answer stays as it is.
            sLeg leg;
            // The records of the changed m-lines are kept in the dialog, so without an active one
            // there is nothing to restore from.
            leg.appl.setActiveDialog(nullptr);
            cSdpNegotiator answer = parsed(kTwoMline);
            leg.appl.handleBestEffortSRTPResponse(answer, leg.ctx);
            EXPECT_EQ(textOf(answer), textOf(parsed(kTwoMline)));
        }
    });
}

// The dialog takes the endpoint's capabilities from the contact it goes to
// (the contact's attribute word and SRTP mode, the SRTP setting of the
// contact's endpoint in the translation data); the offer leaves in the form
// they allow.
TEST(SdpInterworkingTest, TheContactsCapabilitiesShapeTheOffer)
{
    withApplStore([] {
        withSwitches(true, true, false);
        // A directory made for this process gives the test a translation database apart from any
        // other, holding the two endpoints it provisions.
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sdp_iw_") + "/xla.db");
        XLA::Endpoint srtpOff;
        srtpOff.m_epId = 71;
        srtpOff.m_data.m_srtp = XLA::EP_TRAMO_SRTP_SUPPORT_OFF;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(srtpOff), 0);
        // Endpoint 72 keeps the default SRTP setting, so in its rows the contact decides.
        XLA::Endpoint plain;
        plain.m_epId = 72;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(plain), 0);
        // The contact attribute of SDES-keyed SRTP.
        constexpr uint32_t kContactSdes = 1u << 16;
        // In the first row the RTP/SAVP line goes but the key stays, now on the RTP/AVP line that
        // is left. The third and fourth rows lose the key in different ways: the contact has no
        // SDES, or it has SDES but endpoint 71 has SRTP off, so the endpoint's setting overrules
        // the contact.
        struct
        {
            const char* name;
            uint32_t attrs;
            int32_t srtpMode;
            int32_t epId;
            const std::string& offer;
            int avpLines, savpLines;
            bool crypto;
        } const cases[] = {
            {"SDES contact in one m-line", kContactSdes, SRTP_MODE_1_M_LINE, 72, kTwoMline, 1, 0, true},
            {"SDES contact, SRTP only", kContactSdes, SRTP_MODE_SRTP_ONLY, 72, kOneMline, 0, 1, true},
            {"contact without SDES", 0, SRTP_MODE_AUTO, 72, kTwoMline, 1, 0, false},
            {"SDES contact of an endpoint with SRTP off", kContactSdes, SRTP_MODE_AUTO, 71, kTwoMline, 1, 0, false},
            {"SDES contact, no fixed form", kContactSdes, SRTP_MODE_AUTO, 72, kTwoMline, 1, 1, true},
        };
        for (const auto& c : cases)
        {
            sLeg leg;
            cSipContact contact;
            contact.m_contactAttr = c.attrs;
            contact.m_srtpMode = c.srtpMode;
            // Takes the place of the setFlag and setDestSrtpMode calls of the other tests. It must
            // come before the rewrite, which reads the capabilities from the dialog.
            leg.dialog->determineSupportForSdp(contact, c.epId);
            std::string headers;
            const std::string out = leg.rewrite(c.offer, headers);
            EXPECT_EQ(count(out, "RTP/AVP "), c.avpLines) << c.name << "\n" << out;
            EXPECT_EQ(count(out, "RTP/SAVP "), c.savpLines) << c.name << "\n" << out;
            EXPECT_EQ(out.find("a=crypto") != std::string::npos, c.crypto) << c.name << "\n" << out;
        }
        XLA::xlaSetDbPath("");
    });
}

TEST(SdpInterworkingTest, SrtpMediaTheEndpointCannotKeyLeaves)
{
    withApplStore([] {
        // The switch decides whether secure media is looked at: with it off the media stays even
        // for an endpoint without SDES. With it on, the endpoint has to take SDES and must not
        // have SRTP disabled; in the last row the disabling wins although SDES is there.
        struct
        {
            const char* name;
            bool sdesSwitch, epSdes, disableSrtp;
            bool cryptoKept;
        } const cases[] = {
            {"SDES switch on, endpoint without SDES", true, false, false, false},
            {"SDES switch off", false, false, false, true},
            {"endpoint takes SDES", true, true, false, true},
            {"endpoint has SRTP disabled", true, true, true, false},
        };
        for (const auto& c : cases)
        {
            // The first switch is off in every row, so the SDES switch alone makes the difference.
            withSwitches(false, c.sdesSwitch, false);
            sLeg leg;
            leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, c.epSdes);
            leg.dialog->setDisableSrtp(c.disableSrtp);
            std::string headers = "X-Brandel-Call-Type: secure\r\n";
            const std::string out = leg.rewrite(kTwoMline, headers);
            EXPECT_EQ(out.find("RTP/SAVP") != std::string::npos && out.find("a=crypto") != std::string::npos,
                      c.cryptoKept)
                << c.name << "\n"
                << out;
            // The check above would also pass if the key line had gone and the RTP/SAVP line had
            // stayed, so here the m-line itself must be gone.
            if (!c.cryptoKept)
            {
                EXPECT_EQ(out.find("RTP/SAVP"), std::string::npos) << c.name;
            }
        }
    });
}

TEST(SdpInterworkingTest, PlainOfferPassesAndLosesTheSecurityWord)
{
    withApplStore([] {
        withSwitches(true, true, false);
        sLeg leg;
        // The second header is there to show that the rewrite takes out the security header alone
        // and leaves its neighbours.
        std::string headers = "X-Brandel-Call-Type: secure\r\nMax-Forwards: 70\r\n";
        EXPECT_EQ(leg.rewrite(kPlain, headers), textOf(parsed(kPlain)));
        EXPECT_EQ(headers, "Max-Forwards: 70\r\n");
        // A missing block and a block without an offer mean the same here: the offer went out
        // unchanged, so no changed copy was kept.
        EXPECT_EQ(leg.dialog->heapBlock() == nullptr ? nullptr : leg.dialog->heapBlock()->m_modifiedOffer, nullptr);
        // With both best-effort switches off the word goes whatever the SDP.
        withSwitches(false, false, false);
        headers = "X-Brandel-Call-Type: secure\r\n";
        leg.rewrite(kTwoMline, headers);
        EXPECT_EQ(headers, "");
    });
}

TEST(SdpInterworkingTest, AnatAlternativesOfTheOtherFamilyLeaveAndComeBack)
{
    withApplStore([] {
        struct
        {
            const char* name;
            const char* contactHost;
            bool epAnat;
            const char* removedAddress;
            bool require;
        } const cases[] = {
            {"IPv6 endpoint without ANAT", "2001:db8::9", false, "192.0.2.1", false},
            {"IPv4 endpoint without ANAT", "192.0.2.9", false, "2001:db8::1", false},
            {"endpoint that takes ANAT", "192.0.2.9", true, nullptr, true},
        };
        for (const auto& c : cases)
        {
            withSwitches(true, true, true);
            sLeg leg;
            // The rewrite takes the endpoint's address family from this host, so it is set before
            // the offer goes through.
            leg.dialog->setEndpoint(1, c.contactHost, 5060);
            leg.dialog->setFlag(DLG_CONTACT_ANAT, c.epAnat);
            std::string headers;
            const std::string out = leg.rewrite(kAnatOffer, headers);
            EXPECT_EQ(headers.find("Require: sdp-anat") != std::string::npos, c.require) << c.name << headers;
            // Nothing was removed in this row, so there is nothing to restore and the answer part
            // is skipped.
            if (c.removedAddress == nullptr)
            {
                EXPECT_EQ(out, textOf(parsed(kAnatOffer))) << c.name;
                continue;
            }
            EXPECT_EQ(out.find("a=group:ANAT"), std::string::npos) << c.name << "\n" << out;
            EXPECT_EQ(out.find(std::string("c=IN ") + (c.removedAddress[0] == '2' && c.removedAddress[1] == '0' &&
                                                               c.removedAddress[4] == ':'
                                                           ? "IP6 "
                                                           : "IP4 ") +
                               c.removedAddress),
                      std::string::npos)
                << c.name << "\n"
                << out;
            // What was removed is noted in the dialog, and handleANATResponse needs that note to
            // rebuild the group in the answer.
            ASSERT_NE(leg.dialog->m_anatSdpText[0], '\0') << c.name;
            // The answer gets the alternatives back as ANAT.
            cSdpNegotiator answer = parsed(out);
            leg.appl.handleANATResponse(answer, leg.ctx);
            EXPECT_NE(textOf(answer).find("a=group:ANAT"), std::string::npos) << c.name << "\n" << textOf(answer);
        }
    });
}

TEST(SdpInterworkingTest, IceAndDtlsLeaveForEndpointsWithoutThem)
{
    withApplStore([] {
        // The ICE user fragment and password stand at session level, before the m-line, and the
        // candidate stands under it.
        const std::string ice = kHead + "a=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n"
                                        "m=audio 5004 RTP/AVP 0\r\na=candidate:1 1 UDP 2130706431 192.0.2.30 5004 typ "
                                        "host\r\n";
        const std::string dtls = kHead + "m=audio 5004 RTP/AVP 0\r\na=setup:actpass\r\na=fingerprint:sha-1 AB\r\n";
        // An offer is changed only when the switch for its kind is on and the endpoint lacks the
        // support. ICE therefore goes in the first row but not with the feature off or to an ICE
        // endpoint, and DTLS goes in the fourth row but not to an endpoint that takes it.
        struct
        {
            const char* name;
            const std::string& offer;
            bool iceFeature, epIce, suppressDtls, epDtls;
            const char* gone; // null: offer unchanged
        } const cases[] = {
            {"ICE to an endpoint without ICE", ice, true, false, false, false, "a=candidate"},
            {"ICE feature off", ice, false, false, false, false, nullptr},
            {"ICE to an ICE endpoint", ice, true, true, false, false, nullptr},
            {"DTLS suppressed", dtls, false, false, true, false, "a=fingerprint"},
            {"DTLS endpoint", dtls, false, false, true, true, nullptr},
        };
        for (const auto& c : cases)
        {
            withSwitches(true, true, false);
            // These two lines come after withSwitches, which turns both switches off.
            sipCmnControl.m_iceInterworking = c.iceFeature;
            sipCmnControl.m_suppressDTLS = c.suppressDtls;
            sLeg leg;
            leg.dialog->setContactICESupport(c.epIce);
            leg.dialog->setFlag(DLG_CONTACT_DTLS, c.epDtls);
            std::string headers;
            const std::string out = leg.rewrite(c.offer, headers);
            if (c.gone == nullptr)
                EXPECT_EQ(out, textOf(parsed(c.offer))) << c.name;
            else
            {
                EXPECT_EQ(out.find(c.gone), std::string::npos) << c.name << "\n" << out;
                // Tested first because the next line reads the kept offer through this pointer.
                ASSERT_NE(leg.dialog->heapBlock(), nullptr);
                EXPECT_NE(leg.dialog->heapBlock()->m_modifiedOffer, nullptr) << c.name;
            }
        }
        sipCmnControl.m_iceInterworking = false;
        sipCmnControl.m_suppressDTLS = false;
    });
}

TEST(SdpInterworkingTest, OnlyAnOfferIsRewrittenInTheBody)
{
    withApplStore([] {
        withSwitches(true, true, false);
        sLeg leg;
        leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, true);
        leg.dialog->setDestSrtpMode(SRTP_MODE_1_M_LINE);
        cSdpNegotiator offer = parsed(kTwoMline);
        // constructSipBody takes the SDP from the context, so it is stored once and serves all
        // rows. That works because the rewrite acts on a copy; if it changed the stored SDP, the
        // rows expecting an RTP/SAVP line would fail after the first.
        leg.ctx->sipUpdateUceSideSdp(&offer);
        // The endpoint takes one m-line, so a rewritten body has no RTP/SAVP line and an untouched
        // one has exactly one. States 0 and 1 are rewritten, except for a session refresh; states
        // 2 and 3 leave the body as it is.
        struct
        {
            const char* name;
            uint32_t oaState;
            bool refresh;
            bool rewritten;
        } const cases[] = {
            {"first offer", 0, false, true},
            {"offer sent, answer pending", 1, false, true},
            {"session refresh", 0, true, false},
            {"answer to a received offer", 2, false, false},
            {"exchange complete", 3, false, false},
        };
        for (const auto& c : cases)
        {
            leg.ctx->m_bits.m_offerAnswerState = c.oaState;
            cMidDialogSendMsgData data;
            data.m_methodOrCode = data.m_cseqMethod = "INVITE";
            cSipEvent event;
            std::string headers;
            ASSERT_EQ(leg.appl.constructSipBody(event, headers, leg.ctx, data, true, c.refresh, nullptr, leg.dialog),
                      0);
            // The text is taken by its stored length, which must also be the length announced in
            // the header.
            const std::string body(data.m_body.m_text, data.m_body.m_length);
            EXPECT_EQ(count(body, "RTP/SAVP "), c.rewritten ? 0 : 1) << c.name << "\n" << body;
            // A rewritten body is shorter than the SDP in the context, so the length has to be
            // taken after the rewrite; one taken before would announce bytes that are not sent.
            EXPECT_NE(headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
                << c.name;
        }
        // The context's SDP itself never changes.
        EXPECT_EQ(textOf(leg.ctx->getSdpMsg()->m_uceSideSdp), textOf(offer));
    });
}

TEST(SdpInterworkingTest, ReceivedIceIsTrimmedAndTheContactTagReported)
{
    withApplStore([] {
        // Two candidates on the same port: the first has the address of the connection line and
        // the port of the m-line, the second an IPv6 address found in neither.
        const std::string fullIce = kHead + "a=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n"
                                            "m=audio 5004 RTP/AVP 0\r\na=candidate:1 1 UDP 2130706431 192.0.2.30 "
                                            "5004 typ host\r\na=candidate:2 1 UDP 2130706431 2001:db8::5 5004 typ "
                                            "host\r\n";
        const char* invite = "INVITE sip:2002@192.0.2.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-ice\r\n"
                             "From: <sip:2001@192.0.2.30>;tag=a\r\nTo: <sip:2002@192.0.2.1>\r\n"
                             "Call-ID: ice@h\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                             "Contact: <sip:2001@192.0.2.30>;+sip.ice\r\nContent-Length: 0\r\n\r\n";
        // parsedInvite owns the message and msg points into it, so it has to live until the last
        // call below.
        auto parsedInvite = sipctxtest::parsedMsg(invite);
        cSip* msg = &parsedInvite->sip;
        withSwitches(true, true, false);
        sLeg leg;
        // This switch and the three after it are process-wide. The end of the test turns this one
        // on again and turns off the two that were switched on.
        sipControl.m_removeFullIceAttributes = false;
        sipCmnControl.m_iceInterworking = true;
        sipCmnControl.m_iceNoUpdatedOffer = false;
        sipCmnControl.m_allowDualStackIce = false;
        cSdpNegotiator sdp = parsed(fullIce);
        // The result does not say whether the SDP was changed: it is also true further down, where
        // the SDP stays whole. The Contact of the message carries the +sip.ice tag in both calls.
        EXPECT_TRUE(leg.appl.handleRemoveIceAttr(sdp, msg, leg.ctx));
        // Only the candidate that differs from the m- and c-lines goes.
        EXPECT_EQ(textOf(sdp).find("2001:db8::5"), std::string::npos) << textOf(sdp);
        EXPECT_NE(textOf(sdp).find("192.0.2.30 5004 typ host"), std::string::npos);
        // Told to remove all ICE: every ICE attribute goes.
        sipCmnControl.m_iceNoUpdatedOffer = true;
        // Parsed anew, because the call before has already taken a candidate out of this object.
        sdp = parsed(fullIce);
        leg.appl.handleRemoveIceAttr(sdp, msg, leg.ctx);
        EXPECT_EQ(textOf(sdp).find("a=candidate"), std::string::npos);
        // A completed exchange keeps what it has.
        leg.ctx->m_bits.m_offerAnswerState = 3;
        // m_iceNoUpdatedOffer is still on, so it is the completed exchange alone that keeps the
        // ICE lines here.
        sdp = parsed(fullIce);
        EXPECT_TRUE(leg.appl.handleRemoveIceAttr(sdp, msg, leg.ctx));
        EXPECT_EQ(textOf(sdp), textOf(parsed(fullIce)));
        sipCmnControl.m_iceInterworking = false;
        sipCmnControl.m_iceNoUpdatedOffer = false;
        sipControl.m_removeFullIceAttributes = true;
    });
}

// Each m-line record of the dialog is filled by the rewrite that changed the
// offer, emptied by the next offer that changes nothing of its kind, and the
// SRTP-disabled and ANAT records also when the call becomes stable.
TEST(SdpInterworkingTest, MlineRecordsLastFromTheOfferUntilTheCallIsStable)
{
    withApplStore([] {
        // The values serve as positions in the records array and in the expected text, so both
        // must keep this order. eAnat is 2 and gives 001.
        enum eRecord
        {
            eDisabled,
            eInterworking,
            eAnat
        };
        // Each row's switches, endpoint and offer are chosen to fill exactly one of the three
        // records, so a step that wrote into another one would show at once.
        struct
        {
            const char* name;
            const std::string& offer;
            bool sdesSwitch, epSdes, anat;
            int32_t mode;
            eRecord record;
            bool clearedWhenStable;
        } const cases[] = {
            {"SRTP media the endpoint cannot key", kTwoMline, true, false, false, SRTP_MODE_AUTO, eDisabled, true},
            {"two m-lines offered as one", kTwoMline, true, true, false, SRTP_MODE_1_M_LINE, eInterworking, false},
            {"ANAT alternative removed", kAnatOffer, true, true, true, SRTP_MODE_AUTO, eAnat, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            withSwitches(true, c.sdesSwitch, c.anat);
            sLeg leg;
            leg.dialog->setEndpoint(1, "192.0.2.9", 5060);
            leg.dialog->setFlag(DLG_CONTACT_SRTP_SDES, c.epSdes);
            leg.dialog->setDestSrtpMode(c.mode);
            // The pointers are taken once and read again after every rewrite, which relies on the
            // dialog keeping its records in the same place.
            const char* records[] = {leg.dialog->getMLineIndices(), leg.dialog->m_beSrtpIwSdpText,
                                     leg.dialog->getAnatIndices()};
            // Gives one digit for each record, 1 when its first byte is not zero. 010 means that
            // the interworking record alone is filled.
            auto filled = [&] {
                std::string which;
                for (const char* r : records)
                    which += r[0] != '\0' ? '1' : '0';
                return which;
            };
            std::string expected = "000";
            expected[c.record] = '1';
            std::string headers;
            leg.rewrite(c.offer, headers);
            ASSERT_EQ(filled(), expected);
            // Every index is a real m-line number (1-based).
            for (const char* r = records[c.record]; *r != '\0'; ++r)
                EXPECT_GE(static_cast<unsigned char>(*r), 1);
            // hasMLineIndices speaks for the SRTP-disabled record alone; an interworking or ANAT
            // record does not make it true.
            EXPECT_EQ(leg.dialog->hasMLineIndices(), c.record == eDisabled);

            // A plain offer afterwards changes nothing: no record is left.
            leg.rewrite(kPlain, headers);
            EXPECT_EQ(filled(), "000");

            // The same offer again, then the call becomes stable.
            leg.rewrite(c.offer, headers);
            ASSERT_EQ(filled(), expected);
            // A completed call empties the SRTP-disabled and ANAT records but leaves the
            // interworking record, so that one lasts until a later offer clears it.
            leg.ctx->setCallState(eCompleted, false);
            EXPECT_EQ(filled(), c.clearedWhenStable ? "000" : expected);
        }
    });
}

// The body of a message of an established call (encodeSdp): only a new
// offer of a media change, or the offer resent after a 422, is shaped for
// the endpoint; a first offer, an answer, a refresh and a re-sent offer
// leave as the call engine gave them. The names of the message come from
// its record; the context's SDP never changes.
TEST(SdpInterworkingTest, AnEncodedBodyIsShapedOnlyForANewOfferOfAMediaChange)
{
    withApplStore([] {
        const std::string dtls = kHead + "m=audio 5004 RTP/AVP 0\r\na=setup:actpass\r\na=fingerprint:sha-1 AB\r\n";
        // Shaping needs an offer that is pending (state 1), no session refresh, and either a media
        // change or a 422. The third row has neither reason, the fourth is a refresh, and the
        // others have another state; the last one has both reasons and is still left alone.
        struct
        {
            const char* name;
            uint32_t oaState;
            bool mediaModify, received422, refresh;
            bool shaped;
        } const cases[] = {
            {"media change offered", 1, true, false, false, true},
            {"offer resent after a 422", 1, false, true, false, true},
            {"offer pending, no media change", 1, false, false, false, false},
            {"media change, session refresh", 1, true, false, true, false},
            {"media change, no offer yet", 0, true, false, false, false},
            {"media change answered", 2, true, false, false, false},
            {"media change, exchange complete", 3, true, true, false, false},
        };
        withSwitches(true, true, false);
        // With DTLS suppressed and an endpoint that does not take it, shaping removes the
        // fingerprint line. Its absence from the body is therefore the sign that the offer was
        // shaped.
        sipCmnControl.m_suppressDTLS = true;
        for (const auto& c : cases)
        {
            sLeg leg;
            leg.dialog->setFlag(DLG_CONTACT_DTLS, false);
            cSdpNegotiator offer = parsed(dtls);
            leg.ctx->sipUpdateUceSideSdp(&offer);
            leg.ctx->m_bits.m_offerAnswerState = c.oaState;
            leg.ctx->m_bits.m_mediaModify = c.mediaModify ? 1 : 0;
            leg.ctx->m_bits.m_422Received = c.received422 ? 1 : 0;
            // Turns on the trace of this call, so that the lines checked below are written to the
            // trace file. It is turned off again once they have been read.
            leg.ctx->setCallTrace(true, 4711);
            cSipCtxApplResponse response;
            response.m_ctx = leg.ctx;
            response.m_statusCode = 200;
            response.m_method = "INVITE";
            std::string headers;
            std::string body;
            const std::size_t before = traceText().size();
            ASSERT_TRUE(leg.appl.encodeSdp(leg.ctx, headers, body, c.refresh, &response)) << c.name;
            const std::string traced = traceText().substr(before);
            leg.ctx->setCallTrace(false, 0);
            EXPECT_EQ(body.find("a=fingerprint") == std::string::npos, c.shaped) << c.name << "\n" << body;
            EXPECT_NE(body.find("m=audio 5004 RTP/AVP 0"), std::string::npos) << c.name << "\n" << body;
            EXPECT_NE(headers.find("Content-Type: application/sdp\r\n"), std::string::npos) << c.name << headers;
            EXPECT_NE(headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
                << c.name << headers;
            // The block can be missing when no offer was kept, so the offer is read through a null
            // test.
            const cSipDialogHeapBlock* block = leg.dialog->heapBlock();
            const cSdpNegotiator* kept = block != nullptr ? block->m_modifiedOffer : nullptr;
            ASSERT_EQ(kept != nullptr, c.shaped) << c.name;
            if (kept != nullptr)
                EXPECT_EQ(textOf(*kept), body) << c.name;
            // Compares the context's SDP with the offer that was stored, in the shaped rows too,
            // which shows that encodeSdp works on a copy.
            EXPECT_EQ(textOf(leg.ctx->getSdpMsg()->m_uceSideSdp), textOf(offer)) << c.name;
            char state[128];
            // The traced state is not the stored number: it is 1 while an offer is pending and 0
            // in all other states, so the rows with states 2 and 3 expect state[0].
            std::snprintf(state, sizeof state,
                          "sipCtx offer_answer state[%d] mediaModify[%d] 422Received[%d], sesTimerRefreshReq[%s]",
                          c.oaState == 1 ? 1 : 0, c.mediaModify ? 1 : 0, c.received422 ? 1 : 0,
                          c.refresh ? "true" : "false");
            EXPECT_NE(traced.find(state), std::string::npos) << c.name << "\n" << traced;
            EXPECT_EQ(traced.find("Save Modified SDP") != std::string::npos, c.shaped) << c.name << "\n" << traced;
            EXPECT_EQ(traced.find("Modified SDP offer is:\n") != std::string::npos, c.shaped)
                << c.name << "\n" << traced;
            // This line shows the headers and the body as they were handed in, both empty, and not
            // what the call made of them.
            EXPECT_NE(traced.find("hdrs = '' and body = ''"), std::string::npos) << c.name << "\n" << traced;
        }
        sipCmnControl.m_suppressDTLS = false;
    });
}

namespace
{
// The lines the observer has seen, each with its facility. They are kept outside the test because
// keepEncodeLine is a plain function and gets no pointer to the test's own data.
std::vector<std::pair<int, std::string>> gEncodeLines;

// Puts the text into a string of its own, so a line can still be searched after the call that
// traced it has returned.
void keepEncodeLine(int facility, const char* text)
{
    gEncodeLines.emplace_back(facility, text);
}
} // namespace

// The offer an endpoint really gets, when it was shaped for it, is reported
// under the result facility; the body's other lines stay the process's.
TEST(SdpInterworkingTest, AShapedOfferIsReportedUnderTheResultFacility)
{
    withApplStore([] {
        const std::string dtls = kHead + "m=audio 5004 RTP/AVP 0\r\na=setup:actpass\r\na=fingerprint:sha-1 AB\r\n";
        withSwitches(true, true, false);
        sipCmnControl.m_suppressDTLS = true;
        sLeg leg;
        leg.dialog->setFlag(DLG_CONTACT_DTLS, false);
        cSdpNegotiator offer = parsed(dtls);
        leg.ctx->sipUpdateUceSideSdp(&offer);
        // State 1 together with a media change and no refresh is the case in which the offer is
        // shaped; without it the two result lines would not be written.
        leg.ctx->m_bits.m_offerAnswerState = 1;
        leg.ctx->m_bits.m_mediaModify = 1;
        leg.ctx->setCallTrace(true, 4712);
        cSipCtxApplResponse response;
        response.m_ctx = leg.ctx;
        response.m_statusCode = 200;
        response.m_method = "INVITE";
        std::string headers;
        std::string body;
        gEncodeLines.clear();
        // Set directly before the call under test and taken off directly after it, so the lines
        // kept are those traced in between.
        OpRttSetCallTraceObserver(keepEncodeLine);
        EXPECT_TRUE(leg.appl.encodeSdp(leg.ctx, headers, body, false, &response));
        OpRttSetCallTraceObserver(nullptr);
        leg.ctx->setCallTrace(false, 0);
        sipCmnControl.m_suppressDTLS = false;
        EXPECT_EQ(body.find("a=fingerprint"), std::string::npos) << body;
        // The same call writes under both facilities, so a row that names the wrong one fails even
        // though its line is there.
        const struct
        {
            const char* text;
            int facility;
        } rows[] = {
            {"] hdrs = '' and body = ''", SIP_TRACE_FACILITY_SIP},
            {"] sipCtx offer_answer state[1] mediaModify[1]", SIP_TRACE_FACILITY_SIP},
            {"] Save Modified SDP", SIP_TRACE_FACILITY_RESULT},
            {"] Modified SDP offer is:\n", SIP_TRACE_FACILITY_RESULT},
        };
        for (const auto& r : rows)
        {
            // Stays -1 when no line holds the text, so a missing line fails like a wrong facility.
            // If several lines hold it, the last one counts.
            int facility = -1;
            for (const auto& [f, text] : gEncodeLines)
                if (text.find(r.text) != std::string::npos)
                    facility = f;
            EXPECT_EQ(facility, r.facility) << r.text;
        }
    });
}

// The message's names come from its record: a response's status code and
// method (a 200 to an INVITE carries the recording part of an incoming
// recorded call), a request's method for both; without a record the body
// is the SDP alone, and without an SDP there is no body.
TEST(SdpInterworkingTest, AnEncodedBodyTakesTheMessageNamesFromItsRecord)
{
    withApplStore([] {
        withSwitches(true, true, false);
        sLeg leg;
        cSdpNegotiator offer = parsed(kPlain);
        std::string headers;
        std::string body;
        // encodeSdp has one overload for responses and one for requests. A bare nullptr would fit
        // both, so the cast picks one.
        EXPECT_FALSE(leg.appl.encodeSdp(leg.ctx, headers, body, false, static_cast<const cSipCtxApplResponse*>(nullptr)));
        EXPECT_TRUE(body.empty());
        // A null context is refused in the same way, here through the request overload.
        EXPECT_FALSE(leg.appl.encodeSdp(nullptr, headers, body, false, static_cast<const cSipCtxApplRequest*>(nullptr)));
        leg.ctx->sipUpdateUceSideSdp(&offer);
        // Makes this an incoming call that needs recording. Both settings hold for all rows, so
        // the message record alone decides whether the recording part is added.
        leg.ctx->m_uaType = UA_SERVER;
        leg.ctx->m_recordingSessionNeeded = 1;
        // The recording part comes with a 200 to an INVITE. A 180 to the same INVITE, a request
        // and a missing record get the SDP without it.
        struct
        {
            const char* name;
            int record;  // 0 none, 1 a 200 to an INVITE, 2 a 180 to an INVITE, 3 a request
            bool recording;
        } const cases[] = {
            {"200 to an INVITE", 1, true},
            {"180 to an INVITE", 2, false},
            {"request", 3, false},
            {"no record", 0, false},
        };
        for (const auto& c : cases)
        {
            cSipCtxApplResponse response;
            response.m_ctx = leg.ctx;
            // Rows 0 and 3 get 180 here as well, without effect, because the response is not
            // passed on in them.
            response.m_statusCode = c.record == 1 ? 200 : 180;
            response.m_method = "INVITE";
            cSipCtxApplRequest request;
            request.m_ctx = leg.ctx;
            request.m_method = "UPDATE";
            // Both texts are passed by reference and still hold the result of the row before.
            headers.clear();
            body.clear();
            leg.ctx->setCallTrace(true, 4711);
            const std::size_t before = traceText().size();
            // The type of the pointer picks the overload. In the second branch the conditional has
            // the type of &response even when it gives null, so no cast is needed.
            if (c.record == 3)
                EXPECT_TRUE(leg.appl.encodeSdp(leg.ctx, headers, body, false, &request)) << c.name;
            else
                EXPECT_TRUE(leg.appl.encodeSdp(leg.ctx, headers, body, false, c.record == 0 ? nullptr : &response))
                    << c.name;
            const std::string traced = traceText().substr(before);
            leg.ctx->setCallTrace(false, 0);
            EXPECT_EQ(body.find("application/rs-metadata") != std::string::npos, c.recording) << c.name << body;
            // Holds for the 200 too: the recording part is added beside the SDP and does not
            // replace it.
            EXPECT_NE(body.find("m=audio 5004 RTP/AVP 0 8"), std::string::npos) << c.name << body;
            // A missing record does not stop the body from being built; it is merely noted in the
            // trace, and that line must not appear when a record is given.
            EXPECT_EQ(traced.find("eventData not set") != std::string::npos, c.record == 0) << c.name << traced;
        }
    });
}
