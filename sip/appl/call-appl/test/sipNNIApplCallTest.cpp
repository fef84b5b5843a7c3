// The trunk application in a call over real pools: the SETUP the common
// builder makes for an INVITE of the peer and what the trunk adds, the
// header lines of its own, and what it sends on its dialog for the call
// engine's events, the peer's responses, multi-way call information and
// the peer's INFO and UPDATE.
#include "sipNNIAppl.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDLPInterface.h"
#include "sipTempUriData.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipPrecedenceSettings.h"
#include "sipEvent.h"
#include "sipResolver.h"
#include "sipSdp.h"
#include "sipStateTable.h"
#include "sipEventData.h"
#include "sipMethodHndlrUtils.h"
#include "sipProxyData.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipXdmInterface.h"
#include "TtudMessages.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
// What the trunk handed its dialog to send.
struct sNniSent
{
    // Taken from m_eventId as it stands, so a test can tell a stopped retransmission from a send
    // and a 1XX send from a 2XX one. Comparing it together with the code text shows that the
    // application chose the right event class and not just the right text.
    int32_t event = 0;
    std::string code;  // method or status code
    // For a response this names the request it answers: the tests expect "REFER" beside a 202 and
    // "BYE" beside the 200 of a release acknowledgement. Without it, two 200 responses to
    // different requests would look the same in the vector.
    std::string cseqMethod;
    std::string headers;
    // Copied by explicit length, so a body with embedded bytes or without a terminator is kept
    // whole. A send without a body text leaves it empty, which the tests read as "no body".
    std::string body;
    std::string host;  // the destination the sender named
    // Stays 0 when the remote target names no port. The tests compare it with that 0, for example
    // for a target whose host is 70 characters long and has no port behind it.
    uint16_t port = 0;
};
// Entries stand in the order of sending, and tests index them: in the transfer test [0] is the 202
// and [1] the NOTIFY. withNniLeg empties it at its start, and nniResponseHeaders does so before
// each response it builds. Tests that drive several steps on one leg either count on from the
// earlier entries or clear it by hand. withOutgoingTrunk does not touch it.
std::vector<sNniSent> gNniSent;

// Stands in for a real dialog as the receiver of what the application sends. It overrides
// process_event alone and keeps its results in gNniSent rather than in members, because its size
// has to stay that of the base class, which the assertion below the class enforces.
class cNniProbeDialog : public cSipDialogBase
{
public:
    // The result is 0 for every event, so the application sees each send as accepted. The base
    // class is not called, hence nothing reaches a transaction or the parent through this dialog.
    // A test that needs an event passed on to the application has to use a plain cSipDialogBase,
    // as the PRACK time-out test does.
    int process_event(cSipEvent& event) override
    {
        // Handled ahead of the range check and without reading m_data. The entry gets a text of
        // its own in place of a method, so a test that counts entries sees this step as well and
        // can tell it from a message.
        if (event.m_eventId == cSipEvent::eCancelInviteRetransmission)
        {
            gNniSent.push_back({event.m_eventId, "stop-retransmissions", "", "", "", "", 0});
            return 0;
        }
        // The cast below takes the data as a cMidDialogSendMsgData, which holds just for the send
        // events. Both the id range and the null check must therefore come first. An event outside
        // eSendRequest to eSend6XX, or a send event without data, is dropped silently and adds no
        // entry.
        if (event.m_eventId < cSipEvent::eSendRequest || event.m_eventId > cSipEvent::eSend6XX ||
            event.m_data == nullptr)
            return 0;
        // The record belongs to the sender and ends with the call, so its texts are copied into
        // strings of the entry. A null body text is tested before the string is made from pointer
        // and length, because building a std::string from a null pointer is undefined.
        const auto* d = static_cast<const cMidDialogSendMsgData*>(event.m_data);
        gNniSent.push_back({event.m_eventId, d->m_methodOrCode, d->m_cseqMethod, d->m_headers,
                            d->m_body.m_text != nullptr ? std::string(d->m_body.m_text, d->m_body.m_length)
                                                        : std::string(),
                            d->m_host, d->m_port});
        return 0;
    }
};
// A member added to the probe makes it larger than its base and stops the build here. Anything
// more that has to be recorded belongs in sNniSent and gNniSent, outside the dialog object.
static_assert(sizeof(cNniProbeDialog) == sizeof(cSipDialogBase));

// The parent is the handler the dialog reports to: the trunk application for the leg under test,
// and nullptr for the dialog of another call, as in the transfer test. The result can be null, so
// callers assert it before they use it.
cSipDialogBase* nniProbeDialog(const std::string& key, cSipEventHandler* parent)
{
    return newStoreDialog<cNniProbeDialog>(key, parent);
}

// A trunk leg in a pooled context with a probing dialog as its current one.
struct sNniLeg
{
    // The three pointers are set by withNniLeg and lent to the test's lambda. Nothing here frees
    // them, and they must not be used after the lambda returns, since the store they come from is
    // set up and taken down around it.
    cSipContext* ctx = nullptr;
    cSipNNIAppl* appl = nullptr;
    cSipDialogBase* dialog = nullptr;
};

// Makes the fixture in a fixed order: the context first, since the application is created for it,
// then the application, since the dialog takes it as parent, and last the application's active
// dialog. UA_SERVER stands for a leg the peer called and UA_CLIENT for one this side placed. Tests
// of responses of the peer to an INVITE pass UA_CLIENT.
template <typename F>
void withNniLeg(F fn, int32_t uaType = UA_SERVER)
{
    // The ASSERT macros in here return from this lambda alone. When a step of the set-up fails, fn
    // is not run, the failure is reported, and the calling test goes on behind withNniLeg with its
    // next case.
    withApplStore([&] {
        // Table-driven tests call withNniLeg once for each case. Emptying the vector here lets
        // each case count its sends from zero, so an expectation such as "one entry" needs no
        // offset.
        gNniSent.clear();
        // Preset to a value that is no success. The set-up itself judges by the returned pointer,
        // which is asserted on the next line but one.
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("trunk-call", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setUaType(uaType);
        cSipNNIAppl* appl = getNewSipNNIAppl("trunk-call", ctx);
        ASSERT_NE(appl, nullptr);
        // The key joins the call's name and a local part, "trunk-call" and "t1". The PRACK
        // time-out test adds a second dialog under "trunk-call:t2" beside this one, so keys within
        // a call have to differ.
        cSipDialogBase* dialog = nniProbeDialog("trunk-call:t1", appl);
        ASSERT_NE(dialog, nullptr);
        // The application refers to its current dialog by pool index and not by pointer. Writing
        // the index directly makes the probe the target of its sends without running the set-up
        // that normally creates a dialog. Without this line there would be no active dialog for
        // the handlers to send on.
        appl->m_activeDialog.m_index = dialog->getIndex();
        sNniLeg leg{ctx, appl, dialog};
        fn(leg);
    });
}

// A platform message holding a call-engine message of the type.
template <class tMsg>
struct sNniMsg
{
    // Allocates the engine message on the heap and points the platform header at it. A test fills
    // fields through msg after the construction, and the header sees them, since both name the
    // same object. The header is a view: it may be used only as long as this object lives.
    sNniMsg() : msg(std::make_unique<tMsg>())
    {
        // Type, version, length and data pointer, in the order of the platform structure. The
        // length is that of the whole message type, so the header describes a full-size message
        // even when the test sets few of its fields.
        platform = VytComMsg_t{tMsg::kMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(tMsg)), msg.get()};
    }
    // Sole owner of the message; platform holds just the raw pointer. The unique_ptr also makes
    // the struct non-copyable, so no second header can end up pointing to a message that a copy
    // has freed.
    std::unique_ptr<tMsg> msg;
    VytComMsg_t platform;
};

// Returns the first line that holds the name followed by a colon, without its line end, or
// "(none)". For "A: 1\r\nB: 2\r\n" and the name "B" the match is at 6 and the line end at 10,
// which gives the four characters "B: 2". The match is not tied to the start of a line, so a name
// that ends another header's name would find that one.
std::string headerLine(const std::string& headers, const std::string& name)
{
    const std::size_t at = headers.find(name + ":");
    if (at == std::string::npos)
        return "(none)";
    // With no line end behind the match, find gives npos. The length npos minus at is then larger
    // than the rest of the text, and substr cuts it at the end, so a last line without CRLF comes
    // back whole.
    return headers.substr(at, headers.find("\r\n", at) - at);
}

// Moves on by one character after each match, so overlapping matches count: "aa" is found twice in
// "aaa". The tests pass header names with their colon or whole phrases, which do not overlap
// themselves, so there the result is the number of lines or log entries.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A file that does not exist gives an empty string and no error. Tests that expect no alarm rely
// on that: when nothing was logged and no file was made, countOf on the result is 0.
std::string nniFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bit numbers count from 0 and must stay below 32: nniBit(5) is 0x20 and nniBit(22) is 0x400000.
// The unsigned 1 keeps a shift into the top bit defined. The tables use it for the endpoint's
// attribute words.
uint32_t nniBit(int n)
{
    return 1U << n;
}
} // namespace

// ---- the SETUP of an INVITE of the peer ----

namespace
{
// The extra lines are placed directly before Content-Length, so each must end with its own CRLF.
// Call-ID is the name under which withNniLeg made the context. The To has no tag, as in a request
// that opens a call, and the From number +4930999 is what the tests expect when no identity header
// overrules it.
std::string trunkInvite(const std::string& ruri, const std::string& to, const std::string& extra)
{
    return "INVITE " + ruri + " SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKtrunk\r\n"
           "From: <sip:+4930999@gw.example>;tag=ft\r\nTo: " + to + "\r\nCall-ID: trunk-call\r\nCSeq: 1 INVITE\r\n"
           "Max-Forwards: 70\r\nContact: <sip:+4930999@10.0.0.9>\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

// The SETUP the context builds for the INVITE with the trunk as its
// application; the builder's result in rc.
std::unique_ptr<cUceSetup> trunkSetup(sNniLeg& leg, const std::string& text, XLA::XlaEpInfoReplyMsg& ep, int& rc,
                                      std::unique_ptr<cSip>& msg)
{
    // The parsed message goes to the caller by reference and not by return, because the event data
    // below takes a plain pointer to it and tests may go on reading the message. Assigning it here
    // frees the message of an earlier call.
    msg = uceParsed(text);
    // The trunk application has to know its endpoint before the SETUP is formed, since its
    // additions depend on the attribute words. The same reply is passed again in the event data
    // for the common builder, so both work from one set of attributes.
    leg.appl->sipSetEndpointAttributes(ep);
    auto setup = std::make_unique<cUceSetup>();
    // Bundles the network message, the endpoint reply and the SETUP to be filled. The SETUP is
    // handed over under the base message type, so the builder writes into the object that this
    // function still owns and returns.
    cEventData data(nullptr, msg.get(), &ep, reinterpret_cast<cUceBaseMsg*>(setup.get()));
    // The value is the common builder's. A trunk hook that fails does not show in it: the charging
    // identifier test expects 0 here even for an identifier the hook refuses, and proves the
    // failure by what the SETUP lacks.
    rc = leg.ctx->sipFormUceSetupMsg(data);
    return setup;
}
} // namespace

// Each case sends one request URI and reads the called party of the SETUP. A user part that is a
// number becomes an E.164 address, with the URI's scheme and user parameter kept as its format:
// "sips:" with user=phone gives the SIPS_USER_PHONE format. A name such as alice leaves the
// address the common builder wrote.
TEST(SipNNIApplCallTest, CalledNumberFromTheRequestUriOfATrunkInvite)
{
    struct
    {
        const char* ruri;
        bool userIpByDefault;  // endpoint attribute D bit 22
        const char* digits;    // "" : the common builder's number stays
        // Not compared when digits is empty, because that case returns before the E.164 fields are
        // read; such rows carry 0 just to fill the place.
        int32_t format;
        bool withHost = false;  // the endpoint's request user goes with its host
    } const cases[] = {
        {"sip:+4930123@gw.example;user=phone", false, "+4930123", UCE_URI_FORMAT_DEFAULT},
        {"sips:+4930123@gw.example;user=phone", false, "+4930123", UCE_URI_FORMAT_SIPS_USER_PHONE},
        {"sip:+4930123@gw.example;user=ip", false, "+4930123", UCE_URI_FORMAT_SIP_USER_IP},
        {"sips:+4930123@gw.example;user=ip", false, "+4930123", UCE_URI_FORMAT_SIPS_USER_IP},
        {"tel:+4930123", false, "+4930123", UCE_URI_FORMAT_TEL},
        {"sip:4711@gw.example", false, "4711", UCE_URI_FORMAT_DEFAULT},
        {"sip:4711@gw.example", true, "4711", UCE_URI_FORMAT_SIP_USER_IP},
        {"sip:alice@gw.example", false, "", 0},
        // Analysed with the host: a sip or sips user names no number, a tel
        // URI still does.
        {"sip:4711@gw.example", false, "", 0, true},
        {"sips:+4930123@gw.example;user=phone", false, "", 0, true},
        {"tel:+4930123", false, "+4930123", UCE_URI_FORMAT_TEL, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.ruri) + (c.withHost ? ", analysed with the host" : ""));
        withNniLeg([&](sNniLeg& leg) {
            if (c.withHost)
                leg.ctx->m_bits2 |= CTX2_ANALYSE_USER_WITH_HOST;
            XLA::XlaEpInfoReplyMsg ep;
            ep.m_attributes4 = c.userIpByDefault ? nniBit(22) : 0U;
            // Set in every row, although the mark it causes is expected in the number rows alone.
            // The rows without a number expect m_tollCallsNotAllowed to stay 0, which shows that
            // the trunk applies the restriction together with the called number.
            ep.m_attributes = nniBit(22);  // peer domain: toll calls not allowed
            int rc = -1;
            std::unique_ptr<cSip> msg;
            // The To header is the same in all rows. In the rows that expect "+4930123" the digits
            // can therefore come from the request URI and from nowhere else.
            auto setup = trunkSetup(leg, trunkInvite(c.ruri, "<sip:4711@gw.example>", ""), ep, rc, msg);
            ASSERT_EQ(rc, 0);
            if (*c.digits == '\0')
            {
                // An empty digits text stands for "the trunk named no number". The address is then
                // still the SIP URL of the common builder, and the toll restriction of the
                // endpoint is not applied either.
                EXPECT_EQ(setup->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
                EXPECT_EQ(setup->m_tollCallsNotAllowed, 0);
                return;
            }
            EXPECT_EQ(setup->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_E164);
            EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, c.digits);
            EXPECT_EQ(setup->m_calledParty.m_e164.m_uriFormat, c.format);
            // The plan stays 0 even for a number with "+". The CDN element, which is taken from
            // the To header, gets plan 1 for the same digits, so the two numbers must not be
            // filled by one shared rule.
            EXPECT_EQ(setup->m_calledParty.m_e164.m_numberingPlan, 0);
            EXPECT_EQ(setup->m_tollCallsNotAllowed, 1);
        });
    }
}

// A trunk whose endpoint takes the calling number from the asserted
// identity formats the calling address after that identity.
TEST(SipNNIApplCallTest, CallingFormatFollowsTheAssertedIdentityWhenTheEndpointTakesIt)
{
    struct
    {
        const char* name;
        // The last row has the same tel identity as the first but with this off, and expects the
        // format of the From URI. That pair shows that the presence of the header alone does not
        // change the format.
        bool fromPai;     // endpoint attribute: calling number from P-Asserted-Identity
        const char* pai;  // "" none
        int32_t format;
    } const cases[] = {
        {"tel identity", true, "<tel:+4930555>", UCE_URI_FORMAT_TEL},
        {"sips identity for a phone", true, "<sips:+4930555@gw.example;user=phone>", UCE_URI_FORMAT_SIPS_USER_PHONE},
        {"no identity: the From URI", true, "", UCE_URI_FORMAT_DEFAULT},
        {"identity not taken by the endpoint", false, "<tel:+4930555>", UCE_URI_FORMAT_DEFAULT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            // The same in all four rows, so the outcome depends on attribute bit 14 and the header
            // alone.
            ep.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
            // Bit 14 of the fourth attribute word lets the endpoint take the calling number from
            // the asserted identity. The attributes are then handed to the context as well as to
            // the application, because trunkSetup by itself gives them only to the application and
            // the builder.
            ep.m_attributes4 = c.fromPai ? nniBit(14) : 0U;
            // As the server side of the call takes the trunk's attributes.
            leg.ctx->setXlaEndpointAttributes(ep);
            // Produces either a whole header line with its CRLF or nothing. With nothing, the row
            // that does take the identity falls back to the From URI, a plain "sip:" without user
            // parameter, and expects the default format.
            const std::string extra = *c.pai != '\0' ? std::string("P-Asserted-Identity: ") + c.pai + "\r\n" : "";
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", extra), ep, rc,
                                    msg);
            ASSERT_EQ(rc, 0);
            ASSERT_TRUE(hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY));
            // The fields read next belong to the E.164 form of the address. The type is asserted
            // first, so an address of another type ends the case here instead of yielding a
            // meaningless format value.
            ASSERT_EQ(setup->m_callingParty.m_address.m_addressType, UCE_ADDRESS_TYPE_E164);
            EXPECT_EQ(setup->m_callingParty.m_address.m_e164.m_uriFormat, c.format);
        });
    }
}

// The number in the To header is handed to the engine as the CDN element of the SETUP. With a
// leading "+" it gets plan 1 and nature of address 4, without it 0 and 0. A name such as alice
// adds no element. A tel URI is treated like a sip one.
TEST(SipNNIApplCallTest, ToNumberBecomesTheCdnUnlessItIsAName)
{
    struct
    {
        const char* to;
        bool cdn;
        const char* digits;
        int32_t plan;
        int32_t noa;
    } const cases[] = {
        {"<sip:+4930123@gw.example>", true, "+4930123", 1, 4},
        {"<sip:4711@gw.example>", true, "4711", 0, 0},
        {"<sip:alice@gw.example>", false, "", 0, 0},
        {"<tel:+4930777>", true, "+4930777", 1, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.to);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            // The request URI is fixed at 4711, so "+4930123" and "+4930777" in the result can
            // come from the To header alone.
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", c.to, ""), ep, rc, msg);
            ASSERT_EQ(rc, 0);
            // The element is announced in two places, by an indication inside it and by a presence
            // bit in the message's second extension word. Both must agree, or a reader that checks
            // just one of them would see an element the other denies.
            EXPECT_EQ((setup->m_cdnElement.m_indication & UCE_CDN_INDICATION_PRESENT) != 0, c.cdn);
            // Compares with the whole mask rather than testing for non-zero, so a mask of several
            // bits counts as present only when each of them is set.
            EXPECT_EQ((setup->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_CDN) == UCE_MSGPARAM_EXT2_CDN, c.cdn);
            if (!c.cdn)
                return;
            EXPECT_STREQ(setup->m_cdnElement.m_number.m_digits, c.digits);
            EXPECT_EQ(setup->m_cdnElement.m_number.m_numberingPlan, c.plan);
            EXPECT_EQ(setup->m_cdnElement.m_number.m_natureOfAddress, c.noa);
        });
    }
}

// The four values of the CDR header go into the SETUP together or not at all. A generator name of
// ten characters is taken; eleven make the trunk's hook fail. A header that lacks one of the names
// copies nothing, but the hook still succeeds and its later steps run.
TEST(SipNNIApplCallTest, ChargingIdentifiersOfTheCdrHeader)
{
    struct
    {
        const char* name;
        const char* header;  // "" none
        // The result expected of the trunk's own hook, not that of trunkSetup, which is 0 in each
        // row. It is used at the end of the case: a hook that succeeds goes on to set the class
        // mark, one that fails leaves it unset.
        int rc;
        bool ids;
        const char* gid;
    } const cases[] = {
        {"ten characters", "X-Brandel-CDR: gid-gn = 0123456789, gid-seq = 7, tid-gn = node1, tid-seq = 9\r\n", 0, true,
         "0123456789"},
        {"eleven characters fail the hook",
         "X-Brandel-CDR: gid-gn = 0123456789A, gid-seq = 7, tid-gn = node1, tid-seq = 9\r\n", 1, false, ""},
        {"empty generator: nothing copied", "X-Brandel-CDR: gid-gn = node1, gid-seq = 7, tid-seq = 9\r\n", 0, false,
         ""},
        {"no header", "", 0, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            ep.m_attributes2 = nniBit(4);  // public off-net: the class mark is the last step's witness
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", c.header), ep,
                                    rc, msg);
            EXPECT_EQ(rc, 0);  // the common builder's result: it sends the SETUP all the same
            // The constant covers both identifier groups. Comparing with the full mask makes a
            // SETUP that announces just one of them count as having none.
            const uint64_t both = UCE_MSGPARAM_EXT2_CDR_IDS;
            EXPECT_EQ((setup->m_existingMsgParametersExt2 & both) == both, c.ids);
            if (c.ids)
            {
                // The node names and sequence numbers are compared just for the row that expects
                // them. Different numbers, 7 and 9, show that the global and the thread identifier
                // are not mixed up.
                EXPECT_STREQ(setup->m_gidData.m_node, c.gid);
                EXPECT_EQ(setup->m_gidData.globalCallIDSequence, 7);
                EXPECT_STREQ(setup->m_tidData.m_node, "node1");
                EXPECT_EQ(setup->m_tidData.threadIDSequence, 9);
            }
            // A failed hook adds none of the later trunk steps.
            EXPECT_EQ((setup->m_classMarks.classmarks & 4U) != 0, c.rc == 0);
        });
    }
}

// The Referred-By value is used twice. Its URI goes into a field of the SETUP whatever the length,
// while the raw value is tunnelled as a PDU item only up to 968 characters. At 969 the item is
// left out and the SETUP is formed all the same.
TEST(SipNNIApplCallTest, ReferredByIsTunnelledUpToItsLimit)
{
    for (const std::size_t length : {968U, 969U})
    {
        SCOPED_TRACE(length);
        withNniLeg([&](sNniLeg& leg) {
            std::string value = "<sip:4711@gw.example>;x=";
            value.append(length - value.size(), 'a');
            ASSERT_EQ(value.size(), length);
            XLA::XlaEpInfoReplyMsg ep;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(
                leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", "Referred-By: " + value + "\r\n"), ep,
                rc, msg);
            ASSERT_EQ(rc, 0);
            // Expected at both lengths: the presence bit, the kind and the URI come from the
            // parsed header, and the limit concerns the tunnelled copy alone.
            EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_REFERRED_BY));
            EXPECT_EQ(setup->m_referredBy.m_kind, 1);
            EXPECT_STREQ(setup->m_referredBy.m_uri, "sip:4711@gw.example");
            const uint8_t* data = nullptr;
            uint32_t got = 0;
            // An item counts as found when the read succeeds and also gives a data pointer. The
            // null check is needed because the pointer is used right below to make a string.
            const bool tunnelled =
                setup->m_pduInfo.getPduItem(cUcePduInfo::PDU_REFERRED_BY, &data, &got) == PDU_OK && data != nullptr;
            EXPECT_EQ(tunnelled, length == 968U);
            if (tunnelled)
            {
                // Built from pointer and length, since the item carries a length of its own and
                // need not end with a NUL. Comparing the whole value shows that nothing was cut at
                // the limit.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), got), value);
            }
        });
    }
}

// Which identity supplies the display number of a trunk INVITE. An acceptable Remote-Party-ID
// wins, even on a public trunk and with an asserted identity beside it. The asserted identity
// counts on a private network only. Otherwise the From number remains.
TEST(SipNNIApplCallTest, DisplayOfATrunkInviteFollowsTheTrunksAttributes)
{
    const std::string pai = "P-Asserted-Identity: \"Asserted\" <sip:+4930111@gw.example>\r\n";
    const std::string rpid = "Remote-Party-ID: \"Remote\" <sip:+4930222@gw.example>;party=calling\r\n";
    struct
    {
        const char* name;
        std::string extra;
        bool privateNetwork;
        // Written without "+": the From user +4930999 is expected as "4930999". Each header has a
        // number of its own, so the value tells which one was used.
        const char* number;  // display number
        // Set just for the asserted identity on a private network. A display taken from the From
        // or from the Remote-Party-ID does not count as public.
        bool publicDisplay;
    } const cases[] = {
        {"From without identity headers", "", false, "4930999", false},
        {"acceptable Remote-Party-ID", rpid + pai, false, "4930222", false},
        {"asserted identity on a private network", pai, true, "4930111", true},
        {"asserted identity ignored on a public trunk", pai, false, "4930999", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            // Bit 5 of the second attribute word marks the trunk as leading to a private network.
            // The last two rows differ in this bit alone, and with it in whether the asserted
            // identity is used.
            ep.m_attributes2 = c.privateNetwork ? nniBit(5) : 0U;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", c.extra), ep, rc,
                                    msg);
            ASSERT_EQ(rc, 0);
            EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
            EXPECT_STREQ(setup->m_displayInfo.cisNumInfo.displayNumber.m_dn, c.number);
            EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO), c.publicDisplay);
        });
    }
}

// The trunk resets the numbering plan of the diverting parties to 0. The original called party is
// reset in both rows, the redirecting party just when there are two Diversion headers. With one
// header there is no separate redirecting party, and its preset plan stays.
TEST(SipNNIApplCallTest, DiversionPlansAreResetForTheTrunk)
{
    struct
    {
        const char* name;
        const char* diversion;
        int32_t originalPlan;
        int32_t redirectingPlan;
    } const cases[] = {
        {"two diversions", "Diversion: <sip:2001@gw.example>;reason=no-answer\r\nDiversion: <sip:2002@gw.example>;reason=busy\r\n", 0, 0},
        {"one diversion", "Diversion: <sip:2001@gw.example>;reason=no-answer\r\n", 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            // Calls the trunk's hook directly instead of going through trunkSetup. The fields can
            // then be preset, and whatever changes in them was changed by the hook and not by the
            // common builder.
            auto msg = uceParsed(trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", c.diversion));
            auto setup = std::make_unique<cUceSetup>();
            // The diverting parties as the common builder leaves them.
            setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
            setup->m_origCalledParty.cisNumInfo.m_numberingPlan = 1;
            // The preset 1 differs from the 0 the trunk writes, so a plan that still reads 1
            // afterwards was left alone.
            setup->m_redirectingParty.cisNumInfo.m_numberingPlan = 1;
            EXPECT_EQ(leg.appl->buildUceSetupMsg(*setup, ep, msg.get(), &setup->m_pduInfo), 0);
            EXPECT_EQ(setup->m_origCalledParty.cisNumInfo.m_numberingPlan, c.originalPlan);
            EXPECT_EQ(setup->m_redirectingParty.cisNumInfo.m_numberingPlan, c.redirectingPlan);
            // An unavailable original called number keeps both plans.
            setup->m_origCalledParty.cisNumInfo.m_numberingPlan = 1;
            setup->m_redirectingParty.cisNumInfo.m_numberingPlan = 1;
            // Marks the original called number as unavailable. The same hook is then run again on
            // the same SETUP and message, with both plans set back to 1 first, and neither of them
            // may change, also when there are two diversions.
            setup->m_origCalledParty.cisNumInfo.outOfAreaUnavailable = 1;
            EXPECT_EQ(leg.appl->buildUceSetupMsg(*setup, ep, msg.get(), &setup->m_pduInfo), 0);
            EXPECT_EQ(setup->m_origCalledParty.cisNumInfo.m_numberingPlan, 1);
            EXPECT_EQ(setup->m_redirectingParty.cisNumInfo.m_numberingPlan, 1);
        });
    }
}

// The SETUP of a trunk INVITE carries its diversions: the bottom Diversion
// is the original called party, the top one the redirecting party, both
// with the plan the trunk gives them.
TEST(SipNNIApplCallTest, DiversionsOfATrunkInviteReachTheEngine)
{
    struct
    {
        const char* name;
        const char* diversion;
        const char* original;
        const char* redirecting;  // nullptr: none
        // Two headers without a counter parameter give 2, and a single one with counter=3 gives 3.
        // The counter is therefore more than the number of Diversion lines.
        int32_t counter;
    } const cases[] = {
        {"two diversions",
         "Diversion: <sip:2001@gw.example>;reason=no-answer\r\nDiversion: <sip:2002@gw.example>;reason=busy\r\n",
         "2002", "2001", 2},
        {"one diversion", "Diversion: <sip:2001@gw.example>;reason=no-answer;counter=3\r\n", "2001", nullptr, 3},
        {"none", "", nullptr, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", c.diversion),
                                    ep, rc, msg);
            ASSERT_EQ(rc, 0);
            // The redirecting information and the original called party appear together as soon as
            // there is one Diversion. The redirecting party has a presence bit of its own and
            // needs a second one.
            EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO), c.original != nullptr);
            EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY), c.original != nullptr);
            EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY), c.redirecting != nullptr);
            EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, c.counter);
            if (c.original != nullptr)
            {
                EXPECT_EQ(std::string(setup->m_origCalledParty.m_numInfo.m_number.getDn()), c.original);
                // This runs through the whole builder, so the 0 here is the value the engine gets
                // after the trunk has reset what the common builder wrote.
                EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_numberingPlan, 0);
            }
            if (c.redirecting != nullptr)
            {
                EXPECT_EQ(std::string(setup->m_redirectingParty.m_numInfo.m_number.getDn()), c.redirecting);
                EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_numberingPlan, 0);
            }
        });
    }
}

// A trunk towards a private network (its endpoint's attribute) takes the
// presentation of both parties from the Diversion privacy parameters: the
// bottom one for the original called party, the top one for the redirecting
// party. Any other trunk leaves both unrestricted.
TEST(SipNNIApplCallTest, DiversionPrivacyRestrictsThePartiesOnlyTowardsAPrivateNetwork)
{
    // The top header asks for full privacy and the bottom one for the URI alone. The redirecting
    // party, taken from the top, thus gets number and name restricted, and the original called
    // party, taken from the bottom, just its number.
    const std::string diversion = "Diversion: <sip:2001@gw.example>;reason=no-answer;privacy=full\r\n"
                                  "Diversion: <sip:2002@gw.example>;reason=user-busy;privacy=uri\r\n";
    for (const bool privateNetwork : {true, false})
    {
        SCOPED_TRACE(privateNetwork ? "private network" : "public trunk");
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            ep.m_attributes2 = privateNetwork ? nniBit(5) : 0U;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", diversion), ep,
                                    rc, msg);
            ASSERT_EQ(rc, 0);
            // Checks the precondition: attribute bit 5 must have reached the application through
            // trunkSetup. Otherwise the unrestricted values of the public case would prove nothing
            // about the trunk's choice.
            ASSERT_EQ(leg.appl->getSipPrivateNetwork(), privateNetwork);
            const uint8_t on = privateNetwork ? 1 : 0;
            EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_priv, on);
            EXPECT_EQ(setup->m_origCalledParty.m_nameInfo.m_priv, 0);
            EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_priv, on);
            EXPECT_EQ(setup->m_redirectingParty.m_nameInfo.m_priv, on);
        });
    }
}

// ---- header lines of the trunk ----

TEST(SipNNIApplCallTest, ReasonLineFromTheReasonTable)
{
    // Each entry holds a leading protocol with its code and text, then the code and text of the
    // other one. A leading 1 puts Q.850 first and 2 puts SIP first. Entry 1007 thus gives
    // "Q.850;cause=16" followed by "SIP;cause=200", and entry 480 gives "SIP;cause=480" followed
    // by "Q.850;cause=18". An empty text leaves out the text parameter.
    tSipReasonTable table;
    table[16] = cSipReason{1, 16, "Normal call clearing", 0, ""};
    table[1007] = cSipReason{1, 16, "Normal call clearing", 200, "OK"};
    table[480] = cSipReason{2, 480, "Temporarily Unavailable", 18, ""};
    // A code of 0 means the protocol is named without a cause, so asking for the SIP part of this
    // entry gives just "Reason: SIP".
    table[9] = cSipReason{2, 0, "", 0, ""};
    // The table is shared by the whole process and the builder under test is a static method that
    // reads it from there. It must be in place before the first call and is emptied after the
    // loop, so that no later test finds these entries.
    sipSetReasonTable(table);
    struct
    {
        // The id 777 is not in the table and gives no line whatever the two switches say. For a
        // known id the switches choose the parts: 16 has no SIP part, so asking for SIP alone
        // gives nothing.
        int id;
        bool q850;
        bool sip;
        const char* line;  // "" : no line
    } const cases[] = {
        {16, true, false, "Reason: Q.850;cause=16;text=\"Normal call clearing\"\r\n"},
        {16, false, true, ""},
        {1007, true, true, "Reason: Q.850;cause=16;text=\"Normal call clearing\",SIP;cause=200;text=\"OK\"\r\n"},
        {1007, true, false, "Reason: Q.850;cause=16;text=\"Normal call clearing\"\r\n"},
        {1007, false, true, "Reason: SIP;cause=200;text=\"OK\"\r\n"},
        {480, true, true, "Reason: SIP;cause=480;text=\"Temporarily Unavailable\",Q.850;cause=18\r\n"},
        {480, true, false, "Reason: Q.850;cause=18\r\n"},
        {9, false, true, "Reason: SIP\r\n"},
        {1007, false, false, ""},
        {777, true, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + (c.q850 ? " q850" : "") + (c.sip ? " sip" : ""));
        // The preset text shows two rules at once. When a line is made it replaces the old
        // content, and when none applies the content stays untouched, so a caller must not take a
        // non-empty string as proof of a new line.
        std::string out = "kept";
        cSipNNIAppl::sipConstructReasonHeaderFromReasonId(out, c.id, c.q850, c.sip);
        EXPECT_EQ(out, *c.line == '\0' ? std::string("kept") : std::string(c.line));
    }
    // Takes the shared table back to empty. Tests behind this one set their own entries and would
    // otherwise also see those of this test.
    sipSetReasonTable({});
}

// A SETUP that carries the charging identifiers still gets no CDR header until the engine marks
// the call as one to a private network. Multi-way call information needs no such mark. The same
// objects are used in three steps, each adding what the one before lacked.
TEST(SipNNIApplCallTest, CdrHeaderOfASetupOnlyTowardsAPrivateNetwork)
{
    withNniLeg([](sNniLeg& leg) {
        cUceSetup setup;
        // The presence bit is what announces the identifiers. The node names and numbers below are
        // plain fields, filled so that the expected header line has a distinct value in each
        // place.
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
        setup.m_gidData.globalCallIDSequence = 7;
        std::strcpy(setup.m_gidData.m_node, "gnode");
        setup.m_tidData.threadIDSequence = 9;
        std::strcpy(setup.m_tidData.m_node, "tnode");
        std::string text;
        leg.appl->sipConstructXBrandelCdrHdr(text, &setup);
        EXPECT_EQ(text, "");
        // The engine's private-call indication (bit-wise data).
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        // The option bit counts together with the presence bit of the bit-wise data set just
        // above. The test of the engine's private-call indication has a row with this bit alone,
        // and there no header is expected.
        setup.m_setupOptionBits |= UCE_SETUP_BITS_SIPNNI_PRIVNW;
        leg.appl->sipConstructXBrandelCdrHdr(text, &setup);
        EXPECT_EQ(text, "X-Brandel-CDR: gid-gn = gnode, gid-seq = 7, tid-gn = tnode, tid-seq = 9\r\n");
        // Multi-way call information carries them on any trunk.
        cUceMultiWayCallInfo mwci;
        // Multi-way call information keeps its parameters one level deeper, in m_info, so the
        // presence bit and the identifiers are set there and not on the message itself.
        mwci.m_info.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
        mwci.m_info.m_gidData = setup.m_gidData;
        mwci.m_info.m_tidData = setup.m_tidData;
        // The text still holds the line made from the SETUP. It is emptied so that the comparison
        // below sees what this call produced and not the leftover, which would read the same.
        text.clear();
        leg.appl->sipConstructXBrandelCdrHdr(text, &mwci);
        EXPECT_EQ(text, "X-Brandel-CDR: gid-gn = gnode, gid-seq = 7, tid-gn = tnode, tid-seq = 9\r\n");
    });
}

// The User-Agent line goes on INVITE and ACK requests and on the 200 to a BYE, but not on a 180 or
// on a PRACK. These rows show that the builder chooses by method and status together, and the
// second half shows that a private network gets none at all.
TEST(SipNNIApplCallTest, UserAgentTowardsPlainSipTrunks)
{
    struct
    {
        const char* method;
        // A value of -1 stands for a request; anything else is the status of a response to the
        // method. ACK appears with both, and with 200 it gets no line.
        int status;
        bool versionOn;
        // Just the leading part of the version is sent: "V8R0.34.11" appears as "V8R0". A text
        // from which no version can be taken leaves the product name followed by a single space,
        // and the comparison includes that space.
        const char* version;
        const char* line;
    } const cases[] = {
        {"INVITE", -1, false, "V8R0.34.11", "User-Agent: Tessaline Voice\r\n"},
        {"INVITE", -1, true, "V8R0.34.11", "User-Agent: Tessaline Voice V8R0\r\n"},
        {"ACK", -1, true, "no version", "User-Agent: Tessaline Voice \r\n"},
        {"ACK", 200, true, "V8R0.34.11", ""},
        {"INVITE", 180, true, "V8R0.34.11", ""},
        {"BYE", 200, false, "V8R0.34.11", "User-Agent: Tessaline Voice\r\n"},
        {"PRACK", -1, false, "V8R0.34.11", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        withNniLeg([&](sNniLeg& leg) {
            // The mark on the context asks for the header. It is set in each row, so the rows with
            // an empty line are refused for their method and status and not for a trunk that takes
            // no header.
            leg.ctx->m_bits.m_xlaAttrIncludeUserAgentHeader = 1;
            sipControl.m_includeYocUserAgentVersionInfo = c.versionOn;
            sipCmnControl.setNewSoftwareVersion(c.version);
            std::string text;
            leg.appl->sipConstructUserAgentVersionInfo(text, c.method, c.status);
            EXPECT_EQ(text, c.line);
            // Never towards a private network.
            leg.appl->m_bits.m_sipPrivateNetwork = 1;
            // The text is emptied before the second call. The private network flag is now the only
            // difference to the first one, and each row must end with no line.
            text.clear();
            leg.appl->sipConstructUserAgentVersionInfo(text, c.method, c.status);
            EXPECT_EQ(text, "");
        });
    }
}

// ---- call-engine events on the trunk leg ----

namespace
{
// A request record of the leg with a call-engine message.
cSipCtxApplRequest nniRequest(sNniLeg& leg, const char* method, const VytComMsg_t* msg)
{
    // The record points to the leg's context and to the caller's platform message; it owns
    // neither. A null message is allowed and means that the request was not caused by an engine
    // message. Flags, header text or diversions are added by the tests that need them.
    cSipCtxApplRequest req;
    req.m_ctx = leg.ctx;
    req.m_method = method;
    req.m_uceMsg = msg;
    return req;
}

// The event carries a bare pointer to a request or response record on the caller's stack, so both
// must live until the handler returns. The id has to suit the handler the test calls, as each
// handler takes the record type it expects from the data.
cSipEvent nniEvent(int32_t id, void* data)
{
    cSipEvent e;
    e.m_eventId = id;
    e.m_data = data;
    return e;
}
} // namespace

TEST(SipNNIApplCallTest, ReleaseBecomesByeOrCancelWithTheirReasonLines)
{
    // The BYE row finds its text under id 1007, although the RELEASE carries cause 16. The entry
    // has no SIP part, so the expected line ends with the Q.850 text.
    tSipReasonTable table;
    table[1007] = cSipReason{1, 16, "Normal call clearing", 0, ""};
    sipSetReasonTable(table);
    struct
    {
        const char* name;
        bool cancel;
        int32_t cause;
        bool reasonAttrs;  // generate reason, Q.850
        std::vector<std::string> reasons;
    } const cases[] = {
        {"BYE with the table line for 1007", false, 16, true, {"Reason: Q.850;cause=16;text=\"Normal call clearing\""}},
        {"BYE of a trunk that takes no Reason", false, 16, false, {}},
        {"CANCEL for a RELEASE without cause", true, 0, true, {"Reason: Q.850;cause=31"}},
        {"CANCEL for a RELEASE with cause", true, 17, false, {"Reason: Q.850;cause=17"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The two marks are switched together: one lets the trunk generate a Reason at all,
            // the other allows the Q.850 part. The reason table test covers the parts one by one.
            leg.appl->m_bits.m_xlaEpAttrGenerateReason = c.reasonAttrs ? 1 : 0;
            leg.appl->m_bits.m_xlaEpAttrSendReasonForQ850 = c.reasonAttrs ? 1 : 0;
            sNniMsg<cUceRelease> rel;
            rel.msg->m_causeValue = c.cause;
            cSipCtxApplRequest req = nniRequest(leg, "", &rel.platform);
            cSipEvent ev = nniEvent(c.cancel ? 216 : 204, &req);
            // Both handlers return 0 once the request has gone to the dialog. The id chosen above
            // has to match the handler, 216 for the CANCEL and 204 for the BYE.
            EXPECT_EQ(c.cancel ? leg.appl->postProcessUCERelease_Cancel(ev) : leg.appl->postProcessUCERelease_Bye(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, c.cancel ? "CANCEL" : "BYE");
            EXPECT_EQ(gNniSent[0].event, cSipEvent::eSendRequest);
            const std::string& h = gNniSent[0].headers;
            // An exact count, so a second Reason line fails the case as well as a missing one. The
            // row without reasons expects 0.
            EXPECT_EQ(countOf(h, "Reason:"), static_cast<int>(c.reasons.size())) << h;
            // The line end is part of the search. "Reason: Q.850;cause=31" followed directly by
            // CRLF shows that no text parameter was added behind the cause.
            for (const std::string& r : c.reasons)
                EXPECT_NE(h.find(r + "\r\n"), std::string::npos) << h;
        });
    }
    // The table must not outlive this test, because the CANCEL and BYE lines of other tests depend
    // on which ids it holds.
    sipSetReasonTable({});
}

// A CANCEL goes to the host and port of the dialog's remote target: the
// host as the target's parse placed it, at most 63 characters, none when it
// ends beyond the target's first 128 characters.
TEST(SipNNIApplCallTest, CancelGoesToTheHostOfTheRemoteTarget)
{
    // With 70 characters this host lies wholly within the first 128 of its target, so the cut to
    // 63 is what the row shows and not the limit on the position.
    const std::string longHost(70, 'h');
    // A host of 64 characters that also serves as the user part. In "<sip:" + user + "@" + host +
    // ">" the real host starts at offset 70 and ends at 134, beyond the first 128. Its twin in the
    // user part lies within them, so a plain text search would find the wrong one; the expected
    // host is empty.
    const std::string repeated = std::string(60, 'r') + ".net";
    struct
    {
        const char* name;
        std::string target;
        std::string host;
        uint16_t port;
    } const cases[] = {
        {"host and port", "<sip:+4930@gw.example:5070>", "gw.example", 5070},
        {"a long host is cut", "<sip:u@" + longHost + ">", longHost.substr(0, 63), 0},
        {"a host beyond the first 128 characters", "<sip:" + std::string(130, 'u') + "@gw.example>", "", 0},
        {"a user part that repeats a host lying beyond them", "<sip:" + repeated + "@" + repeated + ">", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The target is what the CANCEL's destination is taken from. Setting it can fail, and
            // then the host comparison below would be about an empty target, hence the assertion.
            ASSERT_TRUE(leg.dialog->setRemoteTarget(c.target));
            sNniMsg<cUceRelease> rel;
            cSipCtxApplRequest req = nniRequest(leg, "", &rel.platform);
            cSipEvent ev = nniEvent(216, &req);
            EXPECT_EQ(leg.appl->postProcessUCERelease_Cancel(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, "CANCEL");
            // Host and port are checked as a pair: a host that cannot be taken over also leaves
            // the port at 0, as the rows beyond the first 128 characters show.
            EXPECT_EQ(gNniSent[0].host, c.host);
            EXPECT_EQ(gNniSent[0].port, c.port);
        });
    }
}

// The traces of the trunk's engine-driven requests come at their levels: the
// remote-target destination and the MEDIAINFO's glare note at level 2, the
// note that the MEDIAINFO came with its engine message at level 1; a
// clean-SDP re-INVITE is sent (and traced) as event 20.
TEST(SipNNIApplCallTest, EngineRequestsOfTheTrunkAreTracedAtTheirLevels)
{
    struct
    {
        const char* name;
        // The only mask switched on during the case. A text written at another level does not get
        // into the file, so finding it proves the level as well as the wording.
        unsigned mask;
        int32_t event;
        const char* method;
        // Begins with the "] " that closes the writer's prefix, which ties the match to the start
        // of the traced text. Where the line is known to its end, the text includes the newline
        // too.
        const char* text;
    } const cases[] = {
        {"CANCEL destination", SIP_TRC_INFO, 216, "", "] LVL1:host is gw.example and port is 5070\n"},
        {"MEDIAINFO destination", SIP_TRC_INFO, 207, "INVITE", "] LVL1:host is gw.example and port is 5070\n"},
        {"MEDIAINFO with its message", SIP_TRC_ERROR, 207, "INVITE", "] LVL1:There is an UCE Msg\n"},
        {"MEDIAINFO glare note", SIP_TRC_INFO, 207, "INVITE",
         "] YOC-4487: storing UceMediaInfo for future reference MsgCode =INVITE, ctxSide = 1, "
         "getRetryAfterDataFlag()=0\n"},
        {"clean-SDP re-INVITE", SIP_TRC_DETAIL, cSipEvent::eSendCleanSdpOnlyReInvite, "INVITE",
         "] Sending event 20 to active dialog "},
    };
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        // The trace file keeps growing across cases and tests. The size before the case is
        // remembered, and later just the part behind it is searched, so a line of an earlier case
        // cannot satisfy this one.
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            ASSERT_TRUE(leg.dialog->setRemoteTarget("<sip:+4930@gw.example:5070>"));
            // The MEDIAINFO and the re-INVITE belong to a call that is already set up, so the
            // state is set in all rows; the CANCEL row expects its destination line in that state
            // too.
            leg.ctx->setCallState(eCompleted, true);
            sNniMsg<cUceRelease> rel;
            sNniMsg<cUceMediaInfo> media;
            media.msg->m_action = eActionRequest;
            // The record gets the message that belongs to the event: the RELEASE for 216, the
            // MEDIAINFO for 207 and none for the clean-SDP re-INVITE. Method and message must fit
            // the handler chosen below.
            cSipCtxApplRequest req =
                nniRequest(leg, c.method, c.event == 216 ? &rel.platform : c.event == 207 ? &media.platform : nullptr);
            cSipEvent ev = nniEvent(c.event, &req);
            if (c.event == 216)
                EXPECT_EQ(leg.appl->postProcessUCERelease_Cancel(ev), 0);
            else if (c.event == 207)
                EXPECT_EQ(leg.appl->postProcessUCEMediaInfo(ev), 0);
            else
                EXPECT_EQ(leg.appl->postProcessUserRequest(ev), 0);
            // Each row ends in one send as eSendRequest, also the re-INVITE that was raised and
            // traced under an event id of its own. The dialog sees the general send event and not
            // that id.
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].event, cSipEvent::eSendRequest);
            // The leg counts as called by the peer, so its MEDIAINFO was stored for a glare retry.
            // The stored copy is released while the store still exists; for the other rows there
            // is nothing to release.
            leg.appl->clearRetryAfterData();
        });
        const std::string all = vyttest::readFile(path);
        // When the file has not grown the result is an empty string. Asking substr for a start
        // behind the end would throw instead.
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        EXPECT_NE(lines.find(c.text), std::string::npos) << c.text << "\n" << lines;
    }
    // Switches tracing off for the following tests, which would otherwise write into the same
    // file.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A MEDIAINFO record that carries the engine's message but no call context
// is refused after the message is noted, on either path the interworking
// raises it by: both lines, the message's first.
TEST(SipNNIApplCallTest, MediaInfoWithoutContextIsRefusedAfterItsMessageIsNoted)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    // Two records can raise a MEDIAINFO, a response to the pending INVITE and a request to the
    // peer. Both are run, since the check for the context has to hold on each path.
    for (const bool response : {true, false})
    {
        SCOPED_TRACE(response ? "answer to the pending INVITE" : "request to the peer");
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            // sipRaiseMediaInfo is given a context and a record, no application. The context must
            // therefore name the trunk application for the call to arrive there.
            leg.ctx->setSipAppl(leg.appl);
            sNniMsg<cUceMediaInfo> media;
            media.msg->m_action = eActionRequest;
            // Neither this record nor the request record below gets a context; that is the
            // condition under test. The context given as the first argument just leads to the
            // application and does not stand in for it.
            cSipCtxApplResponse resp;
            resp.m_uceMsg = &media.platform;
            resp.m_statusCode = 183;
            resp.m_method = "INVITE";
            cSipCtxApplRequest req;
            req.m_uceMsg = &media.platform;
            req.m_method = "INVITE";
            // The refusal is not reported to the caller: the result is 0 on both paths, and the
            // sole sign besides the trace is that nothing was sent.
            EXPECT_EQ(response ? sipRaiseMediaInfo(leg.ctx, resp) : sipRaiseMediaInfo(leg.ctx, req), 0);
            EXPECT_TRUE(gNniSent.empty());
        });
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        // Both lines are located first and asserted to exist. Comparing the two positions is
        // meaningful after that alone, because a missing line has the largest possible position
        // and could satisfy the order by accident.
        const std::size_t noted = lines.find("] LVL1:There is an UCE Msg\n");
        const std::size_t refused = lines.find("] LVL1:null context\n");
        ASSERT_NE(noted, std::string::npos) << lines;
        ASSERT_NE(refused, std::string::npos) << lines;
        EXPECT_LT(noted, refused) << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A status code in the record means that a request of the peer is waiting for its answer, and the
// 200 goes out with BYE as the answered method. With code 0 there is nothing to answer: the
// handler still returns 0 and sends nothing.
TEST(SipNNIApplCallTest, ReleaseAcknowledgementAnswersOnlyAReleaseOfThePeer)
{
    for (const int code : {200, 0})
    {
        SCOPED_TRACE(code);
        withNniLeg([&](sNniLeg& leg) {
            cSipCtxApplResponse resp;
            resp.m_ctx = leg.ctx;
            resp.m_statusCode = code;
            resp.m_method = "BYE";
            cSipEvent ev = nniEvent(206, &resp);
            EXPECT_EQ(leg.appl->postProcessUCEReleaseAck(ev), 0);
            // Asserted before the first entry is read, so a response that was not sent ends the
            // case instead of indexing an empty vector.
            ASSERT_EQ(gNniSent.size(), code != 0 ? 1U : 0U);
            if (code != 0)
            {
                EXPECT_EQ(gNniSent[0].code, "200");
                EXPECT_EQ(gNniSent[0].cseqMethod, "BYE");
                EXPECT_EQ(gNniSent[0].event, cSipEvent::eSend2XX);
            }
        });
    }
}

// Both preparing steps refuse with 1 when the record has no engine message, which keeps the
// sending step from running without one. With a message the address-complete path goes through,
// and the 180 leaves as a 1XX send.
TEST(SipNNIApplCallTest, AddressCompleteAndAnswerNeedTheirMessage)
{
    withNniLeg([](sNniLeg& leg) {
        cSipCtxApplResponse resp;
        resp.m_ctx = leg.ctx;
        resp.m_statusCode = 180;
        resp.m_method = "INVITE";
        cSipEvent ev = nniEvent(202, &resp);
        EXPECT_EQ(leg.appl->preProcessUCEAddrComplete(ev), 1);
        EXPECT_EQ(leg.appl->preProcessUCEAnswer(ev), 1);
        // A RELEASE is enough here: the preparing step is satisfied by the presence of a message,
        // so the test needs no real address-complete message.
        sNniMsg<cUceRelease> any;
        // The event points to this record, so the change takes effect in the next call without
        // building a new event.
        resp.m_uceMsg = &any.platform;
        EXPECT_EQ(leg.appl->preProcessUCEAddrComplete(ev), 0);
        EXPECT_EQ(leg.appl->postProcessUCEAddrComplete(ev), 0);
        ASSERT_EQ(gNniSent.size(), 1U);
        EXPECT_EQ(gNniSent[0].code, "180");
        EXPECT_EQ(gNniSent[0].event, cSipEvent::eSend1XX);
    });
}

// A re-INVITE can collide with one of the peer. On a leg the peer called, the MEDIAINFO behind it
// is kept so that it can be sent again, and the first one kept stays when a second follows. On a
// leg this side placed nothing is kept, though both requests are sent.
TEST(SipNNIApplCallTest, ReInviteOfALegThePeerCalledIsKeptOnceForAGlareRetry)
{
    struct
    {
        const char* name;
        int32_t uaType;
        bool kept;
    } const cases[] = {
        {"leg called by the peer", UA_SERVER, true},
        {"leg this side placed", UA_CLIENT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                leg.ctx->setCallState(eCompleted, true);
                sNniMsg<cUceMediaInfo> first;
                first.msg->m_action = eActionRequest;
                // The cause values 1 and 2 serve as labels here. They tell at the end which of the
                // two messages is the stored one.
                first.msg->m_causeValue = 1;
                sNniMsg<cUceMediaInfo> second;
                second.msg->m_action = eActionRequest;
                second.msg->m_causeValue = 2;
                // Sends the two messages one after the other on the same leg. Each gets a record
                // and an event of its own, as a second engine message would.
                for (sNniMsg<cUceMediaInfo>* m : {&first, &second})
                {
                    cSipCtxApplRequest req = nniRequest(leg, "INVITE", &m->platform);
                    cSipEvent ev = nniEvent(207, &req);
                    EXPECT_EQ(leg.appl->postProcessUCEMediaInfo(ev), 0);
                }
                // Keeping a message does not hold it back: both re-INVITEs are handed to the
                // dialog at once.
                ASSERT_EQ(gNniSent.size(), 2U);
                EXPECT_EQ(gNniSent[1].code, "INVITE");
                // Flag and stored message have to agree. The flag says that a retry has data, and
                // the pointer gives that data; both are unset on a leg this side placed.
                EXPECT_EQ(leg.appl->m_retryAfterDataFlag, c.kept);
                ASSERT_EQ(leg.appl->retryAfterMsg() != nullptr, c.kept);
                if (c.kept)
                {
                    // The stored platform message carries its data untyped, so it is cast back to
                    // the type that was put in. The value 1 shows that the second message did not
                    // replace the first.
                    EXPECT_EQ(static_cast<const cUceMediaInfo*>(leg.appl->retryAfterMsg()->data)->m_causeValue, 1);
                }
                // Releases the stored message before the store is taken down and before the next
                // case makes a new leg.
                leg.appl->clearRetryAfterData();
            },
            c.uaType);
    }
}

namespace
{
// A request of the peer inside the trunk dialog.
struct sNniPeerRequest
{
    // Builds the record of a request as it arrives inside a dialog, with tags on both sides. The
    // method goes into the request line, the Via branch and the CSeq, so requests of different
    // methods also differ in their transaction. The extra lines must end with CRLF, as
    // Content-Length follows directly.
    sNniPeerRequest(const std::string& method, const std::string& extra)
    {
        text = method + " sip:4711@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKpeer" + method +
               "\r\nFrom: <sip:+4930999@gw.example>;tag=ft\r\nTo: <sip:4711@10.0.0.1>;tag=tt\r\n"
               "Call-ID: trunk-call\r\nCSeq: 5 " +
               method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
        // The text is a member, so the bytes the record was made from live as long as the record
        // itself. A local string would be gone after the constructor.
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        // A constructor cannot use the ASSERT macros, as they return from the function with a
        // value-less return of their own. A parse error is therefore reported here and the
        // construction goes on.
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
        rec->pSipObject = msg;
    }
    // Deletes the record alone. The parsed message was handed to the record in the constructor and
    // is not deleted separately here, nor in the tests that build their records by hand.
    ~sNniPeerRequest() { delete rec; }
    // The destructor deletes a raw pointer. A copy would delete the same record a second time, so
    // copying and assigning are both switched off.
    sNniPeerRequest(const sNniPeerRequest&) = delete;
    sNniPeerRequest& operator=(const sNniPeerRequest&) = delete;
    std::string text;
    sip_msg_struct_t* rec;
};
} // namespace

// An INFO is answered with 200 in every case. Apart from that it may bring the identity the call
// is waiting for: the wait ends when a Remote-Party-ID arrives, and goes on when the INFO has
// none. Without a wait the identity changes nothing here.
TEST(SipNNIApplCallTest, InfoOfThePeerIsAnsweredAndMayUpdateTheDisplay)
{
    struct
    {
        const char* name;
        bool pending;
        const char* extra;
        bool pendingAfter;
    } const cases[] = {
        {"awaited identity arrives", true, "Remote-Party-ID: <sip:+4930222@gw.example>;party=calling\r\n", false},
        {"no identity: the wait goes on", true, "", true},
        {"identity not awaited", false, "Remote-Party-ID: <sip:+4930222@gw.example>;party=calling\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // Set before the request is processed, because it decides whether the identity in the
            // INFO is an awaited one. The same field is read again after the call.
            leg.ctx->m_bits.m_rpidPending = c.pending ? 1 : 0;
            sNniPeerRequest info("INFO", c.extra);
            cNetworkEvent ev(cSipEvent::eRequest, info.rec, leg.dialog);
            EXPECT_EQ(leg.appl->postProcessInfo(ev), 0);
            EXPECT_EQ(leg.ctx->m_bits.m_rpidPending != 0, c.pendingAfter);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, "200");
            EXPECT_EQ(gNniSent[0].cseqMethod, "INFO");
        });
    }
}

// An UPDATE is answered at once unless its call type is a security indication. Then no response
// goes out, since the engine has to decide, and the call type is kept on the context. With several
// call types in one header the first is taken: "st-insecure, recording" keeps "st-insecure".
TEST(SipNNIApplCallTest, UpdateOfThePeerIsAnsweredUnlessTheEngineMustDecide)
{
    struct
    {
        const char* name;
        const char* extra;
        bool answered;
    } const cases[] = {
        {"transfer progress and identity", "X-Brandel-Call-Type: ct_complete_pri_alerting\r\n"
                                           "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n",
         true},
        {"identity alone", "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n", true},
        {"nothing to report", "", true},
        {"security indication waits for the engine", "X-Brandel-Call-Type: st-secure\r\n", false},
        {"the first of several call types is kept", "X-Brandel-Call-Type: st-insecure, recording\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            sNniPeerRequest update("UPDATE", c.extra);
            cNetworkEvent ev(cSipEvent::eRequest, update.rec, leg.dialog);
            EXPECT_EQ(leg.appl->postProcessUpdate(ev), 0);
            // A security indication keeps the peer's (first) call type.
            const std::string extra(c.extra);
            // Works out the expected text from the header line itself. The name with colon and
            // space has 21 characters, so the value starts there and ends at the first comma or
            // CR. For "st-secure" the CR is at 30, which leaves nine characters. rfind with
            // position 0 is a test for the beginning of the string.
            const std::string kept = extra.rfind("X-Brandel-Call-Type: st-", 0) == 0
                                         ? extra.substr(21, extra.find_first_of(",\r") - 21)
                                         : "";
            // An answered UPDATE leaves the stored call type empty, also the one that reports
            // transfer progress. Just a security indication is remembered.
            EXPECT_STREQ(leg.ctx->m_callTypeText, c.answered ? "" : kept.c_str());
            ASSERT_EQ(gNniSent.size(), c.answered ? 1U : 0U);
            if (c.answered)
            {
                EXPECT_EQ(gNniSent[0].code, "200");
                EXPECT_EQ(gNniSent[0].cseqMethod, "UPDATE");
            }
            // Stops the timer that waits for a MEDIAINFO, so that it cannot run out after the leg
            // is gone and the next case has taken its place.
            leg.appl->cancelMediaInfoReceiptTimer();
        });
    }
}

// A provisional response is acknowledged with PRACK when it has an RSeq and also requires 100rel.
// An RSeq alone does not make it reliable. The leg is one this side placed, since the response
// answers its INVITE.
TEST(SipNNIApplCallTest, ReliableProvisionalResponseOfThePeerGetsItsPrack)
{
    struct
    {
        const char* name;
        const char* extra;
        bool prack;
    } const cases[] = {
        {"RSeq and 100rel", "RSeq: 7\r\nRequire: 100rel\r\n", true},
        {"RSeq without 100rel", "RSeq: 7\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                // CSeq 314 and RSeq 7 differ on purpose: both are stored in the dialog, and equal
                // numbers would hide a mix-up of the two.
                std::string text = "SIP/2.0 183 Session Progress\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKo\r\n"
                                         "From: <sip:4711@10.0.0.1>;tag=ft\r\nTo: <sip:+4930123@gw.example>;tag=tt\r\n"
                                         "Call-ID: trunk-call\r\nCSeq: 314 INVITE\r\n" +
                                         std::string(c.extra) + "Content-Length: 0\r\n\r\n";
                auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
                auto* msg = new cSip();
                ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
                rec->pSipObject = msg;
                cNetworkEvent ev(cSipEvent::e1XXResponse, rec, leg.dialog);
                leg.appl->postProcessInviteRingingResponse(ev);
                // Collects the PRACKs alone, because the handler may hand other events to the
                // dialog as well, and their number is not the concern of this test.
                std::vector<std::string> pracks;
                for (const sNniSent& s : gNniSent)
                    if (s.code == "PRACK")
                        pracks.push_back(s.headers);
                ASSERT_EQ(pracks.size(), c.prack ? 1U : 0U);
                // The mark on the context and the sent request have to go together. The PRACK
                // time-out handling relies on it to decide whether a PRACK is still out.
                EXPECT_EQ(leg.ctx->prackFlag(cSipContext::PRACK_SENT), c.prack);
                if (c.prack)
                {
                    // The two numbers for the RAck header are left in the dialog. The headers the
                    // application hands over contain no RAck, which the check below confirms; the
                    // application must not write one itself.
                    EXPECT_EQ(leg.dialog->m_remoteRSeqNum, 7);
                    EXPECT_EQ(leg.dialog->m_remoteRSeqCSeq, 314);
                    EXPECT_EQ(headerLine(pracks[0], "RAck"), "(none)") << pracks[0];
                }
                delete rec;
            },
            UA_CLIENT);
    }
}

// A success response to a re-INVITE proves that there was no collision, so the data kept for a
// glare retry are dropped. They stay when the response belongs to a running retry, and also when
// it answers the first INVITE and the call is still in eCalling.
TEST(SipNNIApplCallTest, AnswerToAReInviteClearsTheGlareDataUnlessARetryRuns)
{
    struct
    {
        const char* name;
        eCallState state;
        bool retry;
        bool cleared;
    } const cases[] = {
        {"answer to a re-INVITE", eMediaModify, false, true},
        {"answer during a glare retry", eMediaModify, true, false},
        {"answer to the first INVITE", eCalling, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            sNniMsg<cUceMediaInfo> mi;
            // Puts data there in each row, so the flag is set before the response arrives. A flag
            // that is off afterwards was cleared by the handler.
            leg.appl->addRetryAfterData(&mi.platform, eCompleted, false);
            leg.ctx->setCallState(c.state, true);
            leg.ctx->m_bits.m_collisionRetry = c.retry ? 1 : 0;
            // The response ids follow each other by class: one step behind e1XXResponse goes to
            // the 200 handler, and three steps behind it to the 4xx handlers in later tests. There
            // is no network message, so the handler has to manage without data.
            cSipEvent ev = nniEvent(cSipEvent::e1XXResponse + 1, nullptr);
            leg.appl->postProcessInvite200OKResponse(ev);
            EXPECT_EQ(leg.appl->m_retryAfterDataFlag, !c.cleared);
            leg.appl->clearRetryAfterData();
        });
    }
}

// ---- multi-way call information ----

namespace
{
// Raises one multi-way call information on the leg and returns the handler's result. The SIP code
// and the cause are written into the transfer failure part whatever the kind is; tests of other
// kinds pass 0 for both. The message dies when this function returns, so what the trunk queues for
// later has to be a copy.
int runMwci(sNniLeg& leg, int32_t kind, int32_t sipCode, int32_t cause, const char* method = "")
{
    sNniMsg<cUceMultiWayCallInfo> m;
    m.msg->m_info.m_multiWayCallInfoType = kind;
    m.msg->m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = sipCode;
    m.msg->m_info.m_mwciSpeData.m_transferFailure.m_causeValue = cause;
    cSipCtxApplRequest req = nniRequest(leg, method, &m.platform);
    cSipEvent ev = nniEvent(208, &req);
    return leg.appl->postProcessUCEMWCI(ev);
}

// Plays the peer's success response to the NOTIFY that is out. That response is what lets the
// trunk go on with a held message, so tests call this between two steps of a transfer.
int answerNotify(sNniLeg& leg)
{
    cSipEvent ev = nniEvent(cSipEvent::e1XXResponse + 1, nullptr);
    return leg.appl->sipHandleNotifyResponse(ev);
}
} // namespace

// The answer to the REFER of a denied transfer. Code 606 becomes a 403 with Q.850 cause 47, and
// 503 stays 503 with "Retry-After: 1". Without a code it is a 403, which names the engine's cause
// when there is one, 21 in the last row, and has no Reason otherwise.
TEST(SipNNIApplCallTest, DeniedTransferIsAnsweredByTheEngineCause)
{
    struct
    {
        int32_t sipCode;
        int32_t cause;
        const char* code;
        const char* line;  // "" none
    } const cases[] = {
        {606, 0, "403", "Reason: Q.850;cause=47"},
        {503, 0, "503", "Retry-After: 1"},
        {0, 0, "403", ""},
        {0, 21, "403", "Reason: Q.850;cause=21"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sipCode) + "/" + std::to_string(c.cause));
        withNniLeg([&](sNniLeg& leg) {
            EXPECT_EQ(runMwci(leg, UCE_MWCI_CALL_TRANSFER_DENIED, c.sipCode, c.cause), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, c.code);
            EXPECT_EQ(gNniSent[0].cseqMethod, "REFER");
            const std::string& h = gNniSent[0].headers;
            if (*c.line == '\0')
            {
                // The row without cause and code must be bare: neither of the two headers the
                // other rows expect may be there.
                EXPECT_EQ(h.find("Reason:"), std::string::npos) << h;
                EXPECT_EQ(h.find("Retry-After:"), std::string::npos) << h;
            }
            else
                EXPECT_NE(h.find(c.line), std::string::npos) << h;
            // The mark that holds back the security indication must be clear again when the
            // handling of the event is over, so it cannot suppress an indication of a later
            // message.
            EXPECT_EQ(leg.ctx->m_bits.m_doNotSendSecurityIndication, 0U);
        });
    }
}

// The trunk sends the next NOTIFY only when the last one is answered. Success first gives the 202
// to the REFER and a NOTIFY "100 Trying". The answer of the transfer target arrives while that is
// out and is queued. The response to the first NOTIFY then releases a second one with "200 OK",
// which ends the subscription.
TEST(SipNNIApplCallTest, SecureNetworkTransferSendsOneNotifyAtATime)
{
    withNniLeg([](sNniLeg& leg) {
        // Marks the call as a secure-network transfer and has to be set before the message is
        // raised. Without it a transfer is answered on the REFER alone and no NOTIFY follows, as
        // the failure test shows.
        leg.ctx->m_bits.m_ASSIP_CT = 1;
        runMwci(leg, UCE_MWCI_CALL_TRANSFER_SUCCESS, 0, 0);
        ASSERT_EQ(gNniSent.size(), 2U);
        EXPECT_EQ(gNniSent[0].code, "202");
        EXPECT_EQ(gNniSent[0].cseqMethod, "REFER");
        EXPECT_EQ(gNniSent[1].code, "NOTIFY");
        EXPECT_EQ(gNniSent[1].body, "SIP/2.0 100 Trying\r\n");
        EXPECT_EQ(headerLine(gNniSent[1].headers, "Subscription-State"), "Subscription-State: active;expires=3600");
        // Exactly one Event line, so that no two steps of the builder both add it.
        EXPECT_EQ(countOf(gNniSent[1].headers, "Event: refer"), 1);
        // The length of the body is not written by the application. The dialog gets body and
        // headers apart, and a Content-Length from here would have to be kept in step with them.
        EXPECT_EQ(gNniSent[1].headers.find("Content-Length"), std::string::npos);
        EXPECT_TRUE(leg.appl->m_bits.m_notifyPending);
        EXPECT_EQ(leg.ctx->m_bits.m_transferInProgress, 1U);

        // The target's answer waits until the NOTIFY is answered.
        runMwci(leg, UCE_MWCI_CT_PROGRESS_ANSWER, 0, 0);
        // The count is unchanged: the message was taken in but nothing was sent. The queue pointer
        // checked next shows that it was kept and not lost.
        EXPECT_EQ(gNniSent.size(), 2U);
        ASSERT_NE(leg.appl->queuedUceMsg(), nullptr);
        EXPECT_EQ(answerNotify(leg), 0);
        ASSERT_EQ(gNniSent.size(), 3U);
        EXPECT_EQ(gNniSent[2].code, "NOTIFY");
        EXPECT_EQ(gNniSent[2].body, "SIP/2.0 200 OK\r\n");
        // The final status ends the implicit subscription of the REFER, whereas the first NOTIFY
        // kept it active for 3600 seconds.
        EXPECT_EQ(headerLine(gNniSent[2].headers, "Subscription-State"), "Subscription-State: terminated");
        EXPECT_EQ(leg.appl->queuedUceMsg(), nullptr);
        // Pending again, now for the second NOTIFY. The flag follows the latest one sent and not
        // the transfer as a whole.
        EXPECT_TRUE(leg.appl->m_bits.m_notifyPending);
    });
}

// A secure-network transfer the trunk hands off waits for the transferor's
// release; when the completion timer runs out first, the leg is ended with
// BYE also after a consultation transfer, whose REFER left the blind
// transfer mark clear.
TEST(SipNNIApplCallTest, HandedOffTransferEndsTheTransferorWhoDoesNotRelease)
{
    // Runs with and without the blind transfer mark set by the REFER. The hand-off has to set the
    // mark itself, because the timeout handling needs it and a consultation transfer arrives
    // without it.
    for (const bool blindRefer : {false, true})
    {
        SCOPED_TRACE(blindRefer ? "blind REFER" : "consultation REFER");
        withNniLeg([&](sNniLeg& leg) {
            // The timeout is expected to end the leg with BYE, and BYE is the request that ends an
            // established dialog, so the dialog is put into the confirmed state first.
            leg.dialog->setDialogState(DIALOG_CONFIRMED);
            leg.ctx->m_bits.m_ASSIP_CT = 1;
            leg.ctx->m_bits.m_blindTransfer = blindRefer ? 1 : 0;
            leg.ctx->setCallState(eCallTransfer, false);
            runMwci(leg, UCE_MWCI_CALL_TRANSFER_SUCCESS, 0, 0);
            ASSERT_EQ(gNniSent.size(), 2U);
            EXPECT_EQ(leg.ctx->m_bits.m_blindTransfer, 1U);
            // The 202 and the NOTIFY were checked above. Emptying the vector lets the next count
            // show what the timer handler sends by itself.
            gNniSent.clear();

            // Calls the handler directly in place of waiting for the timer. Besides the BYE it
            // moves the call to eTerminating, notes the release acknowledgement as the last engine
            // event and takes the blind transfer mark back.
            EXPECT_EQ(HandleTransferCompleteTimeout(leg.ctx, SIP_TIMER_TRANSFER_COMPLETE), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, "BYE");
            EXPECT_EQ(leg.ctx->getCallState(), eTerminating);
            EXPECT_EQ(leg.ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(leg.ctx->m_bits.m_blindTransfer, 0U);
        });
    }
}

// A failed transfer on the secure network first tells the peer by NOTIFY and then ends the leg.
// Code 486 appears as it is. Code 250 is no failure status, and the NOTIFY says "403 Forbidden"
// instead. The BYE waits for the answer to the NOTIFY.
TEST(SipNNIApplCallTest, FailedSecureNetworkTransferNotifiesThenReleasesTheLeg)
{
    struct
    {
        int32_t kind;
        int32_t sipCode;
        const char* status;
    } const cases[] = {
        {UCE_MWCI_ASSIP_TRANSFER_FAILURE, 486, "SIP/2.0 486 Busy Here\r\n"},
        {UCE_MWCI_ASSIP_TRANSFER_FAILURE, 250, "SIP/2.0 403 Forbidden\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sipCode);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->m_bits.m_ASSIP_CT = 1;
            runMwci(leg, c.kind, c.sipCode, 17);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, "NOTIFY");
            EXPECT_EQ(gNniSent[0].body, c.status);
            EXPECT_EQ(headerLine(gNniSent[0].headers, "Subscription-State"),
                      "Subscription-State: terminated;reason=noresource");
            // The same message is needed twice, for the NOTIFY now and for the release later, so a
            // copy is held while the NOTIFY is out.
            ASSERT_NE(leg.appl->queuedUceMsg(), nullptr);
            // The NOTIFY's answer replays the held copy, which ends the leg.
            answerNotify(leg);
            ASSERT_EQ(gNniSent.size(), 2U);
            EXPECT_EQ(gNniSent[1].code, "BYE");
            EXPECT_EQ(leg.appl->queuedUceMsg(), nullptr);
            EXPECT_EQ(leg.ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASE);
        });
    }
    // Without a secure-network transfer the failure of a transfer answers
    // the REFER instead.
    withNniLeg([](sNniLeg& leg) {
        // The same unusable code 250, now without the secure-network mark: it also turns into 403,
        // but as the answer to the REFER itself, and neither NOTIFY nor BYE follows.
        runMwci(leg, UCE_MWCI_CALL_TRANSFER_FAIL, 250, 0);
        ASSERT_EQ(gNniSent.size(), 1U);
        EXPECT_EQ(gNniSent[0].code, "403");
    });
}

// A BYE of the peer during a secure-network transfer makes the queued message pointless, because
// its NOTIFY would go to a call that is ending. It is dropped in that case alone; without the
// secure-network mark the queue is left as it is.
TEST(SipNNIApplCallTest, ByeOfThePeerDuringASecureTransferDropsTheHeldMessage)
{
    for (const bool secure : {true, false})
    {
        SCOPED_TRACE(secure);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->m_bits.m_ASSIP_CT = secure ? 1 : 0;
            // Set in both cases, so the secure-network mark is the one thing that differs between
            // the row that drops the message and the row that keeps it.
            leg.ctx->m_bits.m_transferInProgress = 1;
            sNniMsg<cUceMultiWayCallInfo> m;
            leg.appl->queueUCEMessage(&m.platform);
            sNniPeerRequest bye("BYE", "");
            cNetworkEvent ev(cSipEvent::eRequest, bye.rec, leg.dialog);
            leg.appl->postProcessBye(ev);
            EXPECT_EQ(leg.appl->queuedUceMsg() == nullptr, secure);
            // In the second case the message is still queued and has to be released here; in the
            // first there is nothing left to delete.
            leg.appl->deleteQueuedMessage();
        });
    }
}

// A display update is sent when three conditions hold together: the endpoint's privacy support is
// not 0, the peer supports UPDATE and the updates are provisioned. Each of the first three rows
// breaks one of them and expects 1 and no send. The last row fulfils all three.
TEST(SipNNIApplCallTest, DisplayUpdateNeedsUpdateAndThePrivacyOfTheEndpoint)
{
    struct
    {
        const char* name;
        int32_t privacy;
        bool update;
        bool sendDisplay;
        int rc;
    } const cases[] = {
        {"privacy 0", 0, true, true, 1},
        {"no UPDATE at the peer", 1, false, true, 1},
        {"display updates not provisioned", 2, true, false, 1},
        {"sent", 2, true, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->setApplKind(SIP_APPL_NETELEM);
            leg.ctx->m_epPrivacySupport = c.privacy;
            leg.ctx->m_bits.m_updateMethodSupported = c.update ? 1 : 0;
            leg.ctx->m_bits.m_xlaAttrSendDisplayUpdate = c.sendDisplay ? 1 : 0;
            EXPECT_EQ(runMwci(leg, UCE_MWCI_DISPLAY_UPDATE, 0, 0, "UPDATE"), c.rc);
            ASSERT_EQ(gNniSent.size(), c.rc == 0 ? 1U : 0U);
            if (c.rc == 0)
            {
                EXPECT_EQ(gNniSent[0].code, "UPDATE");
            }
            // Checked after refusals too, since the refusing paths must also leave the mark clear.
            EXPECT_EQ(leg.ctx->m_bits.m_doNotSendSecurityIndication, 0U);
        });
    }
}

// The method is left empty in the request, so the choice of INFO is the trunk's own. The body
// "event flashhook" with its CRLF has 17 characters, and the length check makes sure that neither
// the line end is lost nor a terminator counted in.
TEST(SipNNIApplCallTest, FlashHookGoesOutAsInfoWithItsBody)
{
    withNniLeg([](sNniLeg& leg) {
        runMwci(leg, UCE_MWCI_HOOK_FLASH_INVOKE, 0, 0);
        ASSERT_EQ(gNniSent.size(), 1U);
        EXPECT_EQ(gNniSent[0].code, "INFO");
        EXPECT_EQ(gNniSent[0].body, "event flashhook\r\n");
        EXPECT_EQ(gNniSent[0].body.size(), 17U);
        EXPECT_EQ(headerLine(gNniSent[0].headers, "Content-Type"), "Content-Type: application/x-flash-hook;version=1.0");
    });
}

// A flash-hook INFO gets its body from either message that asks for one;
// only the multi-way call information's hook-flash request is traced as such.
TEST(SipNNIApplCallTest, FlashHookInfoIsTracedAsAHookFlashRequestOnlyForTheMultiWayInformation)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    // The two messages ask for the same INFO by different fields. Both runs expect the same body,
    // so the extra trace line is the only difference between them.
    for (const bool multiWay : {true, false})
    {
        SCOPED_TRACE(multiWay ? "multi-way call information 193" : "FACILITY of the flash-hook kind");
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            sNniMsg<cUceMultiWayCallInfo> mwci;
            mwci.msg->m_info.m_multiWayCallInfoType = UCE_MWCI_HOOK_FLASH_INVOKE;
            sNniMsg<cUceFacility> fac;
            fac.msg->m_facilityCallInfoType = UCE_FACILITY_TYPE_FLASHHOOK;
            cSipCtxApplRequest req = nniRequest(leg, "INFO", multiWay ? &mwci.platform : &fac.platform);
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            cMidDialogSendMsgData data;
            std::string text;
            // Builds the request without sending it: headers and body are left in data, and the
            // probe dialog gets no event. Tests that look at a request's content and not at the
            // send step use this path.
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            ASSERT_NE(data.m_body.m_text, nullptr);
            EXPECT_EQ(std::string(data.m_body.m_text, data.m_body.m_length), "event flashhook\r\n");
        });
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        // The body is traced for both messages. The line that names the hook-flash request is
        // searched separately below and must appear for the multi-way information alone.
        EXPECT_NE(lines.find("] GW INFO msg: flash-hook body:\nevent flashhook"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("] NG911: UCE MWCInfo[UCE_MWCI_HOOK_FLASH_INVOKE] request for INFO[flashhook]\n") !=
                      std::string::npos,
                  multiWay)
            << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// ---- a call-engine SETUP towards a trunk ----

namespace
{
// One registered contact of the outgoing trunk. The defaults describe a contact that registered no
// forking support, is reached directly and has no location domain, so tests name just the fields
// they are about. The texts are borrowed pointers and must outlive the call they are passed to.
struct sTrunkContact
{
    const char* host;
    // A port of 0 means that the contact was registered without one. The dialog then uses the
    // default of the transport but remembers the 0 beside it.
    uint16_t port;
    uint32_t attrs;
    int32_t forking = -1;  // the forking support it registered with
    int32_t assocEpId = 0;  // the proxy it is reached through
    const char* locationDomain = "";
};

// Runs fn with the trunk leg of an outgoing call to endpoint 5, whose
// registered contacts are given, and the SETUP event for it.
template <typename F>
void withOutgoingTrunk(std::initializer_list<sTrunkContact> contacts, F fn,
                       XLA::EpTramoSrtpSupport srtp = XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC)
{
    withApplStore([&] {
        // The lookups of endpoints and contacts read a database of their own in a temporary
        // directory. The path must be set before the first provisioning call, and it is emptied at
        // the end so that later tests do not look there.
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("nnisetup_") + "/translation.db");
        XLA::Endpoint ep;
        // The number 5 ties the parts together: the endpoint, its contacts and the endpoint id in
        // the SETUP. A test that provisions endpoint 5 again in its lambda replaces the attributes
        // for the same trunk.
        ep.m_epId = 5;
        ep.m_data.m_srtp = srtp;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        // Each contact gets a binding id of its own, rising in the order of the list. The first in
        // the list is thus also the one with the lowest id, and the tests expect the dialog to be
        // made from it.
        int binding = 60;
        for (const sTrunkContact& c : contacts)
        {
            XLA::XlaContact xc;
            xc.m_bindingId = binding++;
            // Plain copies into fixed arrays, so the host of a test contact has to fit m_host. The
            // contact URI and the location domain are written with a size limit.
            std::strcpy(xc.m_host, c.host);
            std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "sip:gw@%s", c.host);
            xc.m_port = c.port;
            xc.m_contactAttrs = c.attrs;
            xc.m_sipUaForkingSupport = c.forking;
            xc.m_associatedEpId = c.assocEpId;
            std::snprintf(xc.m_locationDomain, sizeof xc.m_locationDomain, "%s", c.locationDomain);
            ASSERT_EQ(XLA::xlaProvisionContact(5, xc), 0);
        }
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("trunk-out", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        // Filled by hand with what the address handling would have prepared before the SETUP
        // reaches the application. The context refers to it by pointer and the helper deletes it,
        // so a test may change it through getTempUriData but must not free it.
        auto* uri = new sTempUriData;
        uri->m_to.m_url.m_user = "+4930123";
        uri->m_to.m_url.m_host = "gw.example";
        uri->m_reqUri.m_url.m_user = "+4930123";
        uri->m_reqUri.m_url.m_host = "gw.example";
        uri->m_from.m_url.m_user = "2001";
        uri->m_from.m_url.m_host = "10.0.0.1";
        // The target is the first contact, or an empty host and port 0 when the list is empty. The
        // size check is needed because begin() of an empty list must not be dereferenced.
        uri->m_targetHost = contacts.size() > 0 ? contacts.begin()->host : "";
        uri->m_targetPort = contacts.size() > 0 ? contacts.begin()->port : 0;
        ctx->setTempUriData(uri);
        ctx->setUaType(UA_CLIENT);
        cSipNNIAppl* appl = getNewSipNNIAppl("trunk-out", ctx);
        ASSERT_NE(appl, nullptr);
        sNniMsg<cUceSetup> setup;
        setup.msg->m_endPointId = 5;
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = &setup.platform;
        req.m_method = "INVITE";
        cSipEvent event = nniEvent(201, &req);
        // The lambda also gets the SETUP itself, so that a test can fill it before it runs the two
        // handler steps. The event points to the request, which points to the same SETUP.
        fn(*appl, *ctx, event, *setup.msg);
        // The context lets go of the URI data before they are deleted, so that it never refers to
        // freed memory while the store is taken down.
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
    });
}

// Runs fn with the dialog that the SETUP towards the trunk (as
// withOutgoingTrunk makes it) gives the trunk leg, and with its leg.
template <typename F>
void withTrunkLegDialog(std::initializer_list<sTrunkContact> contacts, F fn,
                        XLA::EpTramoSrtpSupport srtp = XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC)
{
    withOutgoingTrunk(
        contacts,
        [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
            // The preparing step creates the dialog. The sending step is left to the test, since
            // most of these tests look at the dialog as it is before the INVITE goes out.
            ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
            cSipDialogBase* d = appl.getActiveDialog();
            ASSERT_NE(d, nullptr);
            fn(*d, appl, ctx, event);
        },
        srtp);
}
} // namespace

TEST(SipNNIApplCallTest, SetupTowardsATrunkMakesTheDialogFromTheFirstContact)
{
    struct
    {
        const char* name;
        sTrunkContact contact;
        int32_t transport;
        // The port the dialog really uses. A contact without port on UDP gives 5060, while
        // m_xlaContactPort keeps the registered 0, so the two cases can still be told apart later.
        uint16_t contactPort;
    } const cases[] = {
        {"no port: the transport's default", {"10.0.0.7", 0, XLA::XLA_CONTACT_ATTR_UDP}, WIB_TT_UDP, 5060},
        {"TCP with its port", {"10.0.0.8", 5071, XLA::XLA_CONTACT_ATTR_TCP}, WIB_TT_TCP, 5071},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withTrunkLegDialog({c.contact, {"10.0.0.99", 5099, 0}},
                           [&](cSipDialogBase& d, cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event) {
                               EXPECT_EQ(d.m_parent.Get(), static_cast<cSipEventHandler*>(&appl));
                               EXPECT_STREQ(d.getCallId(), "trunk-out");
                               // The dialog is stored under its Call-ID and local tag joined by a
                               // colon. The tag is generated, so the expected key is put together
                               // from the dialog's own value.
                               EXPECT_EQ(std::string(d.getKey()), std::string("trunk-out:") + d.getLocalTag());
                               EXPECT_EQ(d.getDialogType(), DIALOG_TYPE_INVITE);
                               EXPECT_STREQ(d.m_contactHost, c.contact.host);
                               EXPECT_EQ(d.m_contactPort, c.contactPort);
                               EXPECT_EQ(d.m_xlaContactPort, c.contact.port);
                               EXPECT_EQ(d.m_transportType, c.transport);
                               EXPECT_NE(d.getRemoteTarget().find("+4930123@gw.example"), std::string::npos)
                                   << d.getRemoteTarget();
                               // Runs the sending step on the dialog just made and checks that the
                               // call was not ended by it.
                               EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                               EXPECT_NE(ctx.getCallState(), static_cast<int32_t>(eTerminated));
                           });
    }
}

// The trunk leg's dialog keeps the first contact's address type and, apart
// from it, the IP version the contact's address speaks.
TEST(SipNNIApplCallTest, SetupTowardsATrunkKeepsTheContactsAddressTypeAndIpVersion)
{
    struct
    {
        const char* host;
        // The address type and the IP version are separate fields with the same value for plain
        // addresses. The version is kept both in the remote target set and on the dialog, and all
        // three are compared.
        int32_t addrType;
        int32_t ipVersion;
    } const cases[] = {
        {"10.0.0.7", XLA::CONTACT_ADDR_IPV4, XLA::CONTACT_ADDR_IPV4},
        {"2001:db8::7", XLA::CONTACT_ADDR_IPV6, XLA::CONTACT_ADDR_IPV6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        withTrunkLegDialog({{c.host, 5060, XLA::XLA_CONTACT_ATTR_UDP}},
                           [&](cSipDialogBase& d, cSipNNIAppl&, cSipContext&, cSipEvent&) {
                               EXPECT_EQ(d.m_remoteTargetSet.m_addrType, c.addrType);
                               EXPECT_EQ(d.m_remoteTargetSet.m_addrTypeIPver, c.ipVersion);
                               EXPECT_EQ(d.m_contactAddrIPver, c.ipVersion);
                           });
    }
}

// With passive forking on, the trunk leg's dialog takes the forking support
// its contact registered with, so the early dialogs of a forking contact get
// their dialog proxies.
TEST(SipNNIApplCallTest, SetupTowardsATrunkTakesTheContactsForkingSupport)
{
    // The setting belongs to the process-wide control object, so its old value is kept and put
    // back after the loop.
    const bool saved = sipCmnControl.m_passiveForking;
    for (const bool passive : {true, false})
    {
        SCOPED_TRACE(passive);
        sipCmnControl.m_passiveForking = passive;
        withTrunkLegDialog({{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP, 1}},
                           [&](cSipDialogBase& d, cSipNNIAppl&, cSipContext&, cSipEvent&) {
                               // With passive forking off the dialog keeps -1 although the contact
                               // registered 1. The registered value is thus ignored and not merely
                               // unused.
                               EXPECT_EQ(d.m_sipUaForkingSupport, passive ? 1 : -1);
                           });
    }
    sipCmnControl.m_passiveForking = saved;
}

// The trunk leg's dialog takes the location domain its contact registered
// with, cut to 64 characters; a contact without one leaves it empty.
TEST(SipNNIApplCallTest, SetupTowardsATrunkTakesTheContactsLocationDomain)
{
    // The text has 78 characters, 70 letters and ".example". Its first 64 are all letters, so
    // nothing of the suffix may remain. The row with exactly 64 characters shows that the limit
    // itself still fits whole.
    const std::string longDomain = std::string(70, 'd') + ".example";
    struct
    {
        const char* name;
        std::string registered;
        std::string expected;
    } const cases[] = {
        {"none", "", ""},
        {"a short one", "site1.example", "site1.example"},
        {"64 characters", std::string(64, 'e'), std::string(64, 'e')},
        {"a long one is cut", longDomain, longDomain.substr(0, 64)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sTrunkContact contact{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP};
        // The pointer refers to the string in the case table, which lives until the loop ends and
        // so outlasts the provisioning.
        contact.locationDomain = c.registered.c_str();
        withTrunkLegDialog({contact}, [&](cSipDialogBase& d, cSipNNIAppl&, cSipContext&, cSipEvent&) {
            EXPECT_EQ(std::string(d.m_locationDomain), c.expected);
        });
    }
}

// The trunk leg's dialog offers SRTP as the trunk's endpoint allows: an
// endpoint provisioned with SRTP off gets none.
TEST(SipNNIApplCallTest, SetupTowardsATrunkTakesTheTrunksSrtpSetting)
{
    // The setting is given to the endpoint when withOutgoingTrunk provisions it and arrives as a
    // flag of the dialog. The automatic setting must leave the flag clear, so both directions are
    // run.
    for (const bool off : {true, false})
    {
        SCOPED_TRACE(off);
        withTrunkLegDialog(
            {{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP}},
            [&](cSipDialogBase& d, cSipNNIAppl&, cSipContext&, cSipEvent&) {
                EXPECT_EQ(d.flag(DLG_DISABLE_SRTP), off);
            },
            off ? XLA::EP_TRAMO_SRTP_SUPPORT_OFF : XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC);
    }
}

// With no contact registered there is no address to send to. The preparing step returns 1 and has
// by then ended the call itself, so the caller must not run the sending step.
TEST(SipNNIApplCallTest, SetupTowardsATrunkWithoutContactIsReleased)
{
    withOutgoingTrunk({}, [](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
        EXPECT_EQ(appl.preProcessUCESetupRequest(event), 1);
        EXPECT_EQ(ctx.getCallState(), static_cast<int32_t>(eTerminated));
    });
}

// A result of the ENUM lookup overrules the registered contact: host, port and transport come from
// the record. A full domain name in it is preferred to the host. Scheme 0 gives UDP, 1 TCP and 2
// TLS, and port 5090 replaces the contact's 5060.
TEST(SipNNIApplCallTest, EnumAnswerNamesTheContactOfTheTrunkLeg)
{
    struct
    {
        const char* fqdn;
        int32_t scheme;
        const char* host;
        int32_t transport;
    } const cases[] = {
        {"", 2, "enum-host.example", WIB_TT_TLS},
        {"enum-fqdn.example", 1, "enum-fqdn.example", WIB_TT_TCP},
        {"", 0, "enum-host.example", WIB_TT_UDP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host + std::string(" ") + std::to_string(c.scheme));
        withOutgoingTrunk({{"10.0.0.7", 5060, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
                              // The lookup object belongs to the context and is found through it.
                              // The result is placed there as if the lookup had already answered,
                              // before the preparing step reads it.
                              cSipDLPInterface& dlp = sipDlpInterfaceMake(&ctx);
                              dlp.m_pResult = std::make_unique<sDLPUriTable>();
                              dlp.m_pResult->m_uriCount = 1;
                              sDLPUriRecord& r = dlp.m_pResult->m_uris[0];
                              // The three texts differ so that the dialog's host tells which was
                              // used: the host "enum-host.example" or, when it is not empty, the
                              // full name.
                              std::strcpy(r.m_uri, "sip:+4930123@enum-host.example");
                              std::strcpy(r.m_host, "enum-host.example");
                              std::strcpy(r.m_fqdn, c.fqdn);
                              r.m_scheme = c.scheme;
                              r.m_port = 5090;
                              ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
                              cSipDialogBase* d = appl.getActiveDialog();
                              ASSERT_NE(d, nullptr);
                              EXPECT_STREQ(d->m_contactHost, c.host);
                              EXPECT_EQ(d->m_contactPort, 5090);
                              EXPECT_EQ(d->m_transportType, c.transport);
                              // The object was made for this context and has to be deleted while
                              // the context still exists.
                              sipDlpInterfaceDelete(&ctx);
                          });
    }
}

TEST(SipNNIApplCallTest, OwnRouteHeaderOfTheTrunkLeg)
{
    for (const uint16_t port : {0, 5070})
    {
        SCOPED_TRACE(port);
        withOutgoingTrunk({{"10.0.0.7", port, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
                              // Set on the context before the two steps run, since the route is
                              // part of what they put on the dialog.
                              ctx.m_bits.m_xlaEpAttr4AddToRouteHeader = 1;
                              ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
                              EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                              cSipDialogBase* d = appl.getActiveDialog();
                              ASSERT_NE(d, nullptr);
                              ASSERT_GE(d->m_routeSet.m_count, 1);
                              EXPECT_STREQ(d->m_routeSet.getRoute(0),
                                           port == 0 ? "<sip:10.0.0.7;lr>" : "<sip:10.0.0.7:5070;lr>");
                          });
    }
}

// Sub-item 26 holds one or two parameter texts joined by "#", split as they
// stand: an empty part between or before the "#"s is a part, so "#b=2"
// names only the second and "a=1##c=3" names no second. An item whose text
// is empty (the engine's NUL) is there: it empties the first, and the user
// parameter.
TEST(SipNNIApplCallTest, RequestUriDataTunnelledByTheEngine)
{
    using oText = std::optional<std::string>;
    struct
    {
        const char* name;
        // Distinguishes an absent item from an empty one. std::nullopt sends no item and leaves
        // the URI as it is; a string of one NUL sends an item whose text is empty, and that
        // empties the field.
        oText others;     // sub-item 26, as many bytes as the text has
        oText userParam;  // sub-item 24
        // Compared with m_otherParams, and the second with m_hostParams. For "a=1#b=2#c=3" the
        // parts are a=1, b=2 and c=3; the first two are stored and the third is dropped.
        const char* first;
        const char* second;
        const char* user;
    } const cases[] = {
        {"three parts: two kept", "a=1#b=2#c=3", "phone", "a=1", "b=2", "phone"},
        {"one part empties the second", "a=1", std::nullopt, "a=1", "", "kept"},
        {"no item: nothing changes", std::nullopt, std::nullopt, "old1", "old2", "kept"},
        {"a long user parameter is cut", std::nullopt, "0123456789012345678901234567890123456789", "old1", "old2",
         "01234567890123456789012345678901"},
        {"an empty first part names only the second", "#b=2", std::nullopt, "", "b=2", "kept"},
        {"an empty second part drops the third", "a=1##c=3", std::nullopt, "a=1", "", "kept"},
        {"a lone # gives two empty parts", "#", std::nullopt, "", "", "kept"},
        {"an empty text empties only the first", std::string(1, '\0'), std::nullopt, "", "old2", "kept"},
        {"an empty user parameter text empties it", std::nullopt, std::string(1, '\0'), "old1", "old2", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent&, cUceSetup& setup) {
                              // The PDU area of the SETUP has to be initialised before anything is
                              // added. It records its length in the message's own length field,
                              // which is therefore passed along each time.
                              setup.m_pduInfo.init(setup.m_pduLength, cUcePduInfo::kControlValue);
                              if (c.others || c.userParam)
                              {
                                  // The sub-items are collected in a PDU area of their own first,
                                  // because they travel inside one item of the SETUP and not
                                  // beside it.
                                  cUcePduInfo group;
                                  group.init();
                                  if (c.others)
                                      group.addTLV(cUcePduInfo::PDU_REQUEST_URI_PARAMS,
                                                   static_cast<uint32_t>(c.others->size()), c.others->data());
                                  if (c.userParam)
                                      group.addTLV(cUcePduInfo::PDU_REQUEST_URI_USER,
                                                   static_cast<uint32_t>(c.userParam->size()), c.userParam->data());
                                  // The group is copied without its header, which belongs to the
                                  // separate area and not to the item. Start and length are both
                                  // corrected by the header size; changing just one would cut off
                                  // the end or read beyond it.
                                  ASSERT_EQ(setup.m_pduInfo.addData(group.m_data + cUcePduInfo::kHeaderSize,
                                                                    static_cast<uint16_t>(group.length() -
                                                                                          cUcePduInfo::kHeaderSize),
                                                                    cUcePduInfo::PDU_REQUEST_URI, setup.m_pduLength),
                                            PDU_OK);
                              }
                              sTempUriData* uri = ctx.getTempUriData();
                              // The preset values show what the update leaves alone. "old1" and
                              // "old2" must survive when there is no item 26, and "kept" when
                              // there is no item 24.
                              uri->m_reqUri.m_url.m_otherParams = "old1";
                              uri->m_reqUri.m_url.m_hostParams = "old2";
                              uri->m_reqUri.m_url.m_userParam = "kept";
                              XLA::XlaEpInfoReplyMsg ep;
                              ep.m_epId = 5;
                              EXPECT_EQ(appl.updateApplicationUrlData(&ctx, &setup, ep, uri), 0);
                              EXPECT_EQ(uri->m_reqUri.m_url.m_otherParams, c.first);
                              EXPECT_EQ(uri->m_reqUri.m_url.m_hostParams, c.second);
                              // A user parameter of 40 characters comes back with 32, "0123456789"
                              // three times and then "01". The cut is silent and the update still
                              // returns 0.
                              EXPECT_EQ(uri->m_reqUri.m_url.m_userParam, c.user);
                          });
    }
}

// The connection of the trunk's first contact goes into the request data;
// it is server-to-server when the endpoint is provisioned so (either of its
// two marks; before, only the contact's mutual-TLS mark counted) or the
// contact has mutual TLS.
TEST(SipNNIApplCallTest, FirstContactsConnectionIsServerToServerWhenTheEndpointIsProvisionedSo)
{
    struct
    {
        const char* name;
        uint32_t contactAttrs;
        // The two marks of the endpoint lie in different attribute words, bit 17 of the second and
        // bit 25 of the third. Each has a row where it is the only reason for a server-to-server
        // connection.
        uint32_t attrs2;
        uint32_t attrs3;
        bool server2server;
    } const cases[] = {
        {"plain peer", XLA::XLA_CONTACT_ATTR_UDP, 0, 0, false},
        {"contact with mutual TLS", 1u << 23, 0, 0, true},
        {"endpoint mark in attribute word 2", XLA::XLA_CONTACT_ATTR_UDP, 0x20000, 0, true},
        {"endpoint mark in attribute word 3", XLA::XLA_CONTACT_ATTR_UDP, 0, 0x2000000, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, c.contactAttrs}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent&, cUceSetup& setup) {
                              sTempUriData* uri = ctx.getTempUriData();
                              // Preset to false so that a true afterwards comes from the update.
                              // The row of the plain peer expects it to stay false.
                              uri->m_connHdl.m_server2server = false;
                              XLA::XlaEpInfoReplyMsg ep;
                              ep.m_epId = 5;
                              ep.m_attributes2 = c.attrs2;
                              ep.m_attributes3 = c.attrs3;
                              appl.updateApplicationUrlData(&ctx, &setup, ep, uri);
                              EXPECT_EQ(uri->m_connHdl.m_server2server, c.server2server);
                          });
    }
}

TEST(SipNNIApplCallTest, SecureNetworkRequestUriUserInfo)
{
    // The user info of the request URI is put together in a fixed order: service-code phone
    // context, trunk context, trunk group, refer id. The first parts replace what was there,
    // whereas the refer id is appended. Alone it follows the old text, as "kept;rfrid=ref9" shows.
    struct
    {
        const char* name;
        bool serviceCode;
        bool international;
        // Type 3 is written as "tgrp=hotline". Type 7 has no name here and adds nothing, but the
        // trunk context stays. Without a trunk context the group is not written either, so the old
        // text remains.
        int32_t trunkGroup;
        const char* phoneContext;
        const char* trunkContext;
        const char* referId;
        const char* params;
    } const cases[] = {
        {"hotline trunk group", false, false, 3, "", "tc.example", "", "trunk-context=tc.example;tgrp=hotline"},
        {"service code and trunk group", true, false, 3, "pc.example", "tc.example", "",
         "phone-context=servicecode.pc.example;trunk-context=tc.example;tgrp=hotline"},
        {"no service code for an international number", true, true, 0, "pc.example", "tc.example", "", "kept"},
        {"unknown trunk group type", false, false, 7, "", "tc.example", "", "trunk-context=tc.example"},
        {"no trunk context", false, false, 3, "", "", "", "kept"},
        {"refer id appended", false, false, 3, "", "tc.example", "ref9",
         "trunk-context=tc.example;tgrp=hotline;rfrid=ref9"},
        {"refer id alone", false, false, 0, "", "", "ref9", "kept;rfrid=ref9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent&, cUceSetup& setup) {
                              // The user info is written for a SIP appliance on an interface of
                              // this kind, so both the global switch and the mark on the context
                              // are set. The switch is process-wide and is taken back at the end
                              // of the lambda.
                              sipCmnControl.setAsSipAppliance(true);
                              sipControl.m_phoneContext = c.phoneContext;
                              sipControl.m_trunkContext = c.trunkContext;
                              ctx.m_bits.m_xlaEpAttr4ASSIPInterface = 1;
                              setup.m_serviceCodeFlag = c.serviceCode ? 1 : 0;
                              setup.m_trunkGroupType = c.trunkGroup;
                              setup.m_pduInfo.init(setup.m_pduLength, cUcePduInfo::kControlValue);
                              // The refer id is tunnelled by its plain length without a
                              // terminator. An empty text adds no item at all, which is the case
                              // in all but the last two rows.
                              if (*c.referId != '\0')
                                  setup.m_pduInfo.addData(c.referId, static_cast<uint16_t>(std::strlen(c.referId)),
                                                          cUcePduInfo::PDU_REFER_ID, setup.m_pduLength);
                              sTempUriData* uri = ctx.getTempUriData();
                              // The marker text tells "nothing written" from "written empty": the
                              // rows without usable data expect it unchanged.
                              uri->m_reqUri.m_url.m_userParams = "kept";
                              // The base writes an international number with its "+".
                              uri->m_reqUri.m_url.m_user = c.international ? "+4930123" : "4930123";
                              XLA::XlaEpInfoReplyMsg ep;
                              ep.m_epId = 5;
                              appl.updateApplicationUrlData(&ctx, &setup, ep, uri);
                              EXPECT_EQ(uri->m_reqUri.m_url.m_userParams, c.params);
                              // The leg's Contact names the CCA-ID only when one is set.
                              sipControl.m_ccaId = "";
                              // Read once with an empty CCA-ID and once with one. The empty case
                              // must give no parameter, rather than a name with an empty value.
                              EXPECT_EQ(appl.getLocalTargetUriParm(), "");
                              sipControl.m_ccaId = "cca7";
                              EXPECT_EQ(appl.getLocalTargetUriParm(), ";CCA-ID=cca7");
                              sipControl.m_ccaId = "";
                              sipCmnControl.setAsSipAppliance(false);
                          });
    }
}

// The request-URI user of a service code as the base writes it from the
// engine's called number: an international number carries its "+" in the
// user text and gets no service-code phone context.
TEST(SipNNIApplCallTest, ServiceCodePhoneContextOnlyForANationalNumber)
{
    // Here the whole address handling runs from the engine's called number, where the test above
    // presets the user text. The national number gets the service-code context. The international
    // one keeps its "+" in the user text and is recognised by it.
    struct
    {
        const char* name;
        const char* digits;
        const char* params;
    } const cases[] = {
        {"national number", "4930123", "phone-context=servicecode.pc.example"},
        {"international number", "+4930123", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent&, cUceSetup& setup) {
                              // Appliance switch, phone context and the mark on the context are
                              // the conditions for the phone context. The trunk context is emptied
                              // so that the result is that one parameter or nothing.
                              sipCmnControl.setAsSipAppliance(true);
                              sipControl.m_phoneContext = "pc.example";
                              sipControl.m_trunkContext = "";
                              ctx.m_bits.m_xlaEpAttr4ASSIPInterface = 1;
                              setup.m_serviceCodeFlag = 1;
                              setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
                              std::strcpy(setup.m_calledParty.m_e164.m_digits, c.digits);
                              setup.m_connectAddress.m_host.setHostAddress("10.0.0.7");
                              setup.m_connectAddress.m_port = 5060;
                              // The connect address is filled in the lines above, but it counts
                              // only with its presence bit.
                              setParam(setup, UCE_MSGPARAM_CONNECT_ADDRESS);
                              XLA::XlaEpInfoReplyMsg trunk;
                              trunk.m_epId = 5;
                              // A separate object instead of the one held by the context, so the
                              // expected empty parameter text cannot be a leftover of the prepared
                              // data.
                              sTempUriData uri;
                              EXPECT_EQ(appl.formUriheaderData(&ctx, &setup, trunk, 1, 5, false, &uri), 0);
                              EXPECT_EQ(uri.m_reqUri.m_url.m_user, c.digits);
                              EXPECT_EQ(uri.m_reqUri.m_url.m_userParams, c.params);
                              sipControl.m_phoneContext = "";
                              sipCmnControl.setAsSipAppliance(false);
                          });
    }
}

// The engine marks a call to a trunk of a private network with the
// private-call indication of the SETUP's bit-wise data (as its outgoing half
// call writes it): the leg then counts as a private-network leg and its
// INVITE carries the charging identifiers. The bit-wise data present for
// another mark says nothing about the network: the trunk's own attribute
// stays.
TEST(SipNNIApplCallTest, EnginesPrivateCallIndicationMakesTheTrunkLegPrivate)
{
    struct
    {
        const char* name;
        bool bitwiseData;
        // The rows with the emergency bit show that the word as a whole says nothing about the
        // network; the one private-network bit does.
        uint32_t optionBits;
        bool trunkPrivate;  // the endpoint's private-network attribute
        bool legPrivate;
        // Differs from legPrivate in the third row: there the leg is private by the trunk's own
        // attribute, yet the engine did not mark the call, and the identifiers are not sent. The
        // header follows the engine's mark and not the state of the leg.
        bool cdrHeader;
    } const cases[] = {
        {"private-call indication", true, UCE_SETUP_BITS_SIPNNI_PRIVNW, false, true, true},
        {"bit-wise data for another mark", true, UCE_SETUP_BITS_EMERGENCY_CALL, false, false, false},
        {"another mark keeps the trunk's attribute", true, UCE_SETUP_BITS_EMERGENCY_CALL, true, true, false},
        {"mark without its presence bit", false, UCE_SETUP_BITS_SIPNNI_PRIVNW, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP}},
                          [&](cSipNNIAppl& appl, cSipContext&, cSipEvent& event, cUceSetup& setup) {
                              // Provisions endpoint 5 again with the wanted attribute. This has to
                              // happen before the preparing step, because that is where the
                              // trunk's attributes are read.
                              XLA::Endpoint ep;
                              ep.m_epId = 5;
                              ep.m_data.m_attributes2 = c.trunkPrivate ? nniBit(5) : 0U;
                              ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
                              // The option word is filled in each row, but it counts only with
                              // this presence bit. The last row leaves the bit out and expects the
                              // mark to be ignored.
                              if (c.bitwiseData)
                                  setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
                              setup.m_setupOptionBits |= c.optionBits;
                              // The identifiers are there in all rows, so a missing header is due
                              // to the network decision and not to missing data.
                              setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
                              setup.m_gidData.globalCallIDSequence = 7;
                              std::strcpy(setup.m_gidData.m_node, "gnode");
                              setup.m_tidData.threadIDSequence = 9;
                              std::strcpy(setup.m_tidData.m_node, "tnode");
                              ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
                              EXPECT_EQ(appl.getSipPrivateNetwork(), c.legPrivate);
                              cMidDialogSendMsgData data;
                              std::string text;
                              // Builds the INVITE on the dialog that the preparing step made,
                              // without sending it, and leaves the headers in data for the
                              // comparison below.
                              appl.sipBuildMethod(event, text, data, appl.getActiveDialog(), nullptr);
                              EXPECT_EQ(headerLine(data.m_headers, "X-Brandel-CDR"),
                                        c.cdrHeader ? "X-Brandel-CDR: gid-gn = gnode, gid-seq = 7, tid-gn = tnode, "
                                                      "tid-seq = 9"
                                                    : "(none)")
                                  << data.m_headers;
                          });
    }
}

// ---- responses of the peer to call-engine messages ----

TEST(SipNNIApplCallTest, AddressCompleteAndProgressCarryTheTrunksAdditions)
{
    // What the trunk adds to an address-complete message from a provisional response. The asserted
    // display is taken on a private network or from a fully private endpoint, privacy 3, but not
    // with privacy 2 on a public trunk. The channel needs the endpoint's consent.
    struct
    {
        const char* name;
        bool privateNetwork;
        int32_t privacy;
        bool acceptChannel;
        bool display;
        bool channel;
    } const cases[] = {
        {"private network: asserted display, no channel", true, 0, false, true, false},
        {"public trunk, endpoint privacy 2: nothing", false, 2, false, false, false},
        {"fully private endpoint with channel", false, 3, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.appl->m_bits.m_sipPrivateNetwork = c.privateNetwork ? 1 : 0;
            leg.appl->m_bits.m_xlaEpAttrAcceptXChannelHeader = c.acceptChannel ? 1 : 0;
            leg.ctx->m_epPrivacySupport = c.privacy;
            // The same response with identity and channel is used in all rows. What is missing in
            // the result was left out by the trunk.
            auto msg = uceResponse(180, "Ringing",
                                   "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n"
                                   "X-Channel: ds/ds1-3/12;IP=10.0.0.9\r\n");
            auto acm = std::make_unique<cUceAddrCompl>();
            EXPECT_EQ(leg.appl->buildUceAddressCompleteMsg(*acm, msg.get()), 0);
            EXPECT_EQ(hasParam(*acm, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), c.display);
            if (c.display)
            {
                EXPECT_STREQ(acm->m_displayInfo.cisNumInfo.displayNumber.m_dn, "4930111");
            }
            // The channel is announced by several bits in one constant, and it counts as present
            // just when all of them are set.
            const uint64_t channelBits = UCE_MSGPARAM_EXT2_XCHANNEL;
            EXPECT_EQ((acm->m_existingMsgParametersExt2 & channelBits) == channelBits, c.channel);
            if (c.channel)
            {
                // Compared with what the parser of the message reports, so the test is about the
                // transfer into the engine message and not about how the header is read.
                EXPECT_EQ(acm->m_xChannelTrunk, msg->getXChannelTrunk());
                EXPECT_EQ(acm->m_xChannelBChannel, msg->getXChannelBChannel());
            }
            // MEDIAINFO never carries the channel.
            auto mi = std::make_unique<cUceMediaInfo>();
            // MEDIAINFO follows the same rule for the display but leaves the channel out even in
            // the row whose endpoint accepts it.
            EXPECT_EQ(leg.appl->buildUceMediaInfoMsg(*mi, msg.get(), leg.ctx), 0);
            EXPECT_EQ(hasParam(*mi, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), c.display);
            EXPECT_EQ((mi->m_existingMsgParametersExt2 & channelBits) == 0, true);
            // Without a received message the builders add nothing.
            EXPECT_EQ(leg.appl->buildUceAddressCompleteMsg(*acm, nullptr), 1);
        });
    }
}

// On a private network the display comes from the Remote-Party-ID when its party is the calling
// one, and from the asserted identity otherwise. Public trunks get none here, even with privacy 3.
// An identifier that is too long ends the whole step with 1, before display and service request
// are written.
TEST(SipNNIApplCallTest, MultiWayCallInformationOfThePeerGetsDisplayAndIdentifiers)
{
    const std::string pai = "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n";
    struct
    {
        const char* name;
        int32_t kind;
        bool privateNetwork;
        int32_t privacy;
        std::string extra;
        int rc;
        const char* number;  // "" no display
        // The display flag 0x08 marks a number that came from the Remote-Party-ID. In the second
        // row the header is present but names the called party; the number is then the asserted
        // one and the flag stays clear.
        bool fromRpid;
        // The service request with id 194 goes along whenever the display is taken over, and is
        // missing in the rows without one.
        bool service;
    } const cases[] = {
        {"display update: acceptable Remote-Party-ID", UCE_MWCI_DISPLAY_UPDATE, true, 0,
         pai + "Remote-Party-ID: <sip:+4930222@gw.example>;party=calling\r\n", 0, "4930222", true, true},
        {"display update: refused Remote-Party-ID", UCE_MWCI_DISPLAY_UPDATE, true, 0,
         pai + "Remote-Party-ID: <sip:+4930222@gw.example>;party=called\r\n", 0, "4930111", false, true},
        {"transfer on a public trunk", UCE_MWCI_CT_COMPLETE_PRIMARY, false, 3, pai, 0, "", false, false},
        {"CDR ids of 10 characters", UCE_MWCI_CT_COMPLETE_PRIMARY, true, 0,
         pai + "X-Brandel-CDR: gid-gn = 0123456789, gid-seq = 1, tid-gn = t, tid-seq = 2\r\n", 0, "4930111", false,
         true},
        {"CDR ids of 11 characters", UCE_MWCI_CT_COMPLETE_PRIMARY, true, 0,
         pai + "X-Brandel-CDR: gid-gn = 0123456789A, gid-seq = 1, tid-gn = t, tid-seq = 2\r\n", 1, "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.appl->m_bits.m_sipPrivateNetwork = c.privateNetwork ? 1 : 0;
            leg.ctx->m_epPrivacySupport = c.privacy;
            auto msg = uceRequest("UPDATE", c.extra);
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = c.kind;
            // The hook takes the base message type, so the concrete message is passed under it.
            // The information type has been set before, as the hook decides by it what to add.
            EXPECT_EQ(leg.appl->buildUceMultiWayCallInfoMsg(*reinterpret_cast<cUceBaseMsg*>(mwci.get()), msg.get()),
                      c.rc);
            EXPECT_EQ(hasParam(mwci->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), *c.number != '\0');
            if (*c.number != '\0')
            {
                EXPECT_STREQ(mwci->m_info.m_displayInfo.cisNumInfo.displayNumber.m_dn, c.number);
            }
            EXPECT_EQ((mwci->m_info.m_displayFlags & 0x08) != 0, c.fromRpid);
            EXPECT_EQ(mwci->m_svcInitRequest.m_startServiceId == 194, c.service);
        });
    }
}

// A 415 is retried with a bare SDP body while fewer than three were counted before, when SDP is
// the allowed type and the engine has a description to offer. The fourth 415, a call without
// description and a peer that allows another type go to the normal error handling.
TEST(SipNNIApplCallTest, UnsupportedMediaIsRetriedWithSdpAloneAtMostThreeTimes)
{
    struct
    {
        const char* name;
        // The number of 415 responses already seen on this dialog. The value 2 stands for the
        // third one, which is still retried, and 3 for the fourth, which is not.
        int32_t count415;
        int32_t allowed;
        bool sdp;
        bool retried;
    } const cases[] = {
        {"first 415 with SDP only allowed", 0, 1, true, true},
        {"third 415", 2, 1, true, true},
        {"fourth 415 goes to the error handling", 3, 1, true, false},
        {"no engine SDP", 0, 1, false, false},
        {"other media types", 0, 2, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                leg.ctx->setCallState(eCalling, true);
                leg.dialog->m_dialogState = 2;
                leg.dialog->m_allowedMediaCount = c.count415;
                leg.dialog->m_allowedMediaType = c.allowed;
                if (c.sdp)
                {
                    // A minimal description on the engine's side of the call. The retry is made
                    // from it, so the row without it can send no new INVITE.
                    cSdpNegotiator offer;
                    offer.clear();
                    ASSERT_EQ(offer.sdpParse("v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                                             "m=audio 4000 RTP/AVP 0\r\n",
                                             0),
                              0);
                    leg.ctx->sipUpdateUceSideSdp(&offer);
                }
                // This question looks at the count alone. It is answered with yes also in the rows
                // that are not retried for lack of SDP or for the media type, so a caller has to
                // check those two by itself.
                EXPECT_EQ(leg.appl->isReInviteOn415possible(), c.count415 <= 2);
                cSipEvent ev = nniEvent(cSipEvent::e1XXResponse + 3, nullptr);
                const int rc = leg.appl->postProcessInvite415Response(ev);
                int invites = 0;
                for (const sNniSent& s : gNniSent)
                    invites += s.code == "INVITE" ? 1 : 0;
                EXPECT_EQ(invites, c.retried ? 1 : 0);
                // The result is compared for a retry only, where 0 means that the response was
                // dealt with. In the other rows it is whatever the error handling returns.
                if (c.retried)
                {
                    EXPECT_EQ(rc, 0);
                }
            },
            UA_CLIENT);
    }
}

// A 400 whose Warning names a bad CCA-ID raises an operator alarm on a SIP appliance. Several such
// warnings in one response raise one alarm. Another warning text, another status or another kind
// of node raises none.
TEST(SipNNIApplCallTest, BadCcaIdOfThePeerRaisesOneAlarm)
{
    struct
    {
        const char* name;
        bool appliance;
        int code;
        const char* warnings;
        int alarms;
        const char* peer;  // the peer the report names
    } const cases[] = {
        {"two warnings, one alarm", true, 400,
         "Warning: 399 gw \"Bad CCA-ID\"\r\nWarning: 399 gw \"Bad CCA-ID again\"\r\n", 1, "gw"},
        // The agent of the Warning, not the dialog's contact, is the peer.
        {"agent of the warning", true, 400,
         "Warning: 399 other.example \"Nothing\"\r\nWarning: 399 peer-gw.example \"Bad CCA-ID\"\r\n", 1,
         "peer-gw.example"},
        {"other warning", true, 400, "Warning: 399 gw \"Something else\"\r\n", 0, nullptr},
        {"not an appliance", false, 400, "Warning: 399 gw \"Bad CCA-ID\"\r\n", 0, nullptr},
        {"not a 400", true, 403, "Warning: 399 gw \"Bad CCA-ID\"\r\n", 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                sipCmnControl.setAsSipAppliance(c.appliance);
                // The log goes to a directory made for this test. The variable has to be set
                // before the response is handled, since the alarm is written then and read back
                // from there afterwards.
                const std::string logDir = vyttest::makeTempDirForProcess("nnicca_");
                ::setenv("VYT_LOG_DIR", logDir.c_str(), 1);
                std::string text = "SIP/2.0 " + std::to_string(c.code) +
                                   " Refused\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKo\r\n"
                                   "From: <sip:4711@10.0.0.1>;tag=ft\r\nTo: <sip:+4930123@gw.example>;tag=tt\r\n"
                                   "Call-ID: trunk-call\r\nCSeq: 1 INVITE\r\n" +
                                   std::string(c.warnings) + "Content-Length: 0\r\n\r\n";
                auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
                auto* msg = new cSip();
                ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
                rec->pSipObject = msg;
                cNetworkEvent ev(cSipEvent::e1XXResponse + 3, rec, leg.dialog);
                // Gives the dialog a contact host that appears in no Warning. If the report named
                // the contact instead of the agent in the Warning, the search for the peer below
                // would fail.
                std::snprintf(leg.dialog->m_contactHost, sizeof leg.dialog->m_contactHost, "%s", "10.9.9.9");
                leg.appl->postProcessInvite4xxResponse(ev);
                const std::string log = nniFileText(OpLogFilePath());
                // The log is searched for the fixed words of the report. Counting them
                // distinguishes a single alarm from one for each warning.
                EXPECT_EQ(countOf(log, "bad CCA-ID setting"), c.alarms);
                if (c.peer != nullptr)
                {
                    EXPECT_NE(log.find(std::string("peer ") + c.peer + " reports"), std::string::npos) << log;
                }
                delete rec;
                sipCmnControl.setAsSipAppliance(false);
            },
            UA_CLIENT);
    }
}

// A message the trunk could not send over TLS is reported to the operator
// on a SIP appliance; the call state machine still takes the error.
TEST(SipNNIApplCallTest, TransportErrorOverTlsOfAnApplianceIsReported)
{
    struct
    {
        const char* name;
        bool appliance;
        int32_t transport;
        int reports;
    } const cases[] = {
        {"appliance, TLS", true, 2, 1},
        {"appliance, UDP", true, 0, 0},
        {"not an appliance, TLS", false, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                sipCmnControl.setAsSipAppliance(c.appliance);
                const std::string logDir = vyttest::makeTempDirForProcess("nnitls_");
                ::setenv("VYT_LOG_DIR", logDir.c_str(), 1);
                leg.dialog->m_transportType = c.transport;
                // The event has no data. The report is made from the dialog's transport type and
                // the appliance switch, which are the two values the rows vary.
                cSipEvent ev;
                ev.m_eventId = cSipEvent::eTransportError;
                leg.appl->sipProcessApplicationTimerEvent(ev);
                const std::string log = nniFileText(OpLogFilePath());
                EXPECT_EQ(countOf(log, "SRS_TTUD_OUT_MSG"), c.reports);
                if (c.reports > 0)
                {
                    // The report also has to carry its facility and severity, as these decide how
                    // it reaches the operator.
                    EXPECT_NE(log.find("fac=27 sev=3"), std::string::npos) << log;
                }
                sipCmnControl.setAsSipAppliance(false);
            },
            UA_CLIENT);
    }
}

// A PRACK of this leg that gets no answer lets the call go on: the time-out
// comes from the PRACK's transaction through the leg's dialog (as every
// transaction time-out does), the wait for the PRACK's answer ends and the
// call is back in Call-Proceeding. A time-out of another request, or one
// while no PRACK is out, is the call state machine's.
TEST(SipNNIApplCallTest, UnansweredPrackOfTheLegLetsTheCallGoOn)
{
    struct
    {
        const char* name;
        const char* method;
        bool prackSent;
        bool goesOn;
    } const cases[] = {
        {"PRACK out", "PRACK", true, true},
        {"INFO out", "INFO", true, false},
        {"no PRACK out", "PRACK", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The leg's dialog as the dialog layer has it, parent of the request.
            cSipDialogBase* dialog = newStoreDialog<cSipDialogBase>("trunk-call:t2", leg.appl);
            ASSERT_NE(dialog, nullptr);
            // The state of a call that is held up until its PRACK is answered. Leaving it for
            // eCallProceeding is what "the call goes on" means in this test.
            leg.ctx->setCallState(eCallProceedingPrackBlocked, false);
            // The time-out ends the wait only when a PRACK is out. The last row has the right
            // method but not this mark, and the time-out is then treated like that of any other
            // request.
            leg.ctx->setPrackFlag(cSipContext::PRACK_SENT, c.prackSent);
            // The transaction lives on the stack and is filled with just what the time-out path
            // reads: its method, its parent and its timer.
            cSipTransactionBase tx;
            tx.init();
            std::snprintf(tx.m_method, sizeof tx.m_method, "%s", c.method);
            tx.m_parent.Set(dialog);
            // Timer F of the request's transaction has expired: the
            // transaction tells its parent, as it does at that expiry.
            tx.timerB.m_handler = &tx;
            // The kind of the timer is carried in a pointer-sized field, so the constant is
            // widened to a pointer-sized integer before the cast.
            tx.timerB.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_F));
            generateAndProcessEvent(dialog, cSipEvent::eTxTimeout, &tx.timerB, &tx);
            EXPECT_EQ(leg.ctx->getCallState() == static_cast<int32_t>(eCallProceeding), c.goesOn);
            if (c.goesOn)
            {
                // The mark has to go together with the wait, or a later time-out would again be
                // taken for that of an unanswered PRACK.
                EXPECT_FALSE(leg.ctx->prackFlag(cSipContext::PRACK_SENT));
            }
            // The dialog comes from the store and the transaction from the stack. The link is cut
            // before the transaction is destroyed.
            tx.m_parent.Set(nullptr);
        });
    }
}

// An INVITE of the trunk that came over TLS is checked for its interface:
// without the server-to-server (mutual TLS) interface the operator is told
// that the endpoint is misconfigured, and the INVITE passes all the same.
// The record is made from the transport's message as the intake makes it.
TEST(SipNNIApplCallTest, TrunkInviteOverPlainTlsIsReportedAsMisconfigured)
{
    struct
    {
        const char* name;
        int32_t transport;
        // An empty name stands for a TLS connection on which the peer showed no certificate. A
        // name makes it mutual TLS, and with that the interface is as it should be.
        const char* commonName;  // a peer certificate's name: mutual TLS
        int reports;
    } const cases[] = {
        {"TLS without a peer certificate", WIB_TT_TLS, "", 1},
        {"mutual TLS", WIB_TT_TLS, "gw.example", 0},
        {"TCP", WIB_TT_TCP, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            const std::string logDir = vyttest::makeTempDirForProcess("nnisrc_");
            ::setenv("VYT_LOG_DIR", logDir.c_str(), 1);
            const std::string text = trunkInvite("sip:+4930123@10.0.0.1", "<sip:+4930123@10.0.0.1>", "");
            const std::string name = c.commonName;
            // One buffer holds head, SIP text and certificate name, as the transport delivers
            // them. Its size depends on both lengths and is computed by the shared helper, so the
            // layout is not repeated here. The zero fill covers the gaps between the parts.
            std::vector<char> body(ttudInMsgSize(text.size(), name.size()), 0);
            ttudMessageIn_t head{};
            head.conHdl = 7;
            head.transport = c.transport;
            head.remoteAddr.setIPAddress("10.0.0.9");
            head.remotePort = 5061;
            head.localAddr.setIPAddress("10.0.0.1");
            head.localPort = 5061;
            head.length = static_cast<int32_t>(text.size());
            // The head is prepared as a separate object and copied in. Writing bytes avoids using
            // the character buffer as a structure while it is filled.
            std::memcpy(body.data(), &head, sizeof head);
            std::memcpy(body.data() + TTUD_IN_HEAD_SIZE, text.data(), text.size());
            const std::size_t nameAt = ttudInCommonNameOffset(text.size());
            // The name is stored as its length followed by its characters, which start four bytes
            // behind the length. A name without characters writes length 0 and copies nothing. The
            // length is put into a single byte, so test names must be short.
            body[nameAt] = static_cast<char>(name.size());
            std::memcpy(body.data() + nameAt + 4, name.data(), name.size());
            VytComMsg_t platform{static_cast<int32_t>(SRS_TTUD_IN_MSG), TTUD_MSG_VERSION,
                                 static_cast<int32_t>(body.size()), body.data()};
            VytComMsgInfo_t info{};
            std::unique_ptr<sip_msg_struct_t> rec(
                new sip_msg_struct_t(reinterpret_cast<ttudMessageIn_t*>(body.data()), platform, info));
            rec->epId = 5;
            rec->pSipObject = new cSip();
            // Parses the text the record itself holds. This also proves that the record took
            // position and length of the SIP part correctly from the buffer.
            ASSERT_EQ(rec->pSipObject->parse(rec->pMsg, rec->m_msgLength), 0);

            cNetworkEvent ev(cSipEvent::eRequest, rec.get(), leg.dialog);
            // The result is 0 in all rows: the wrong interface is reported, but the INVITE is not
            // refused for it.
            EXPECT_EQ(leg.appl->sipValidateInvite(ev), 0);
            const std::string log = nniFileText(OpLogFilePath());
            EXPECT_EQ(countOf(log, "Endpoint with id=5, at IP address =<10.0.0.9:5061> is incorrectly configured to "
                                   "use the TLS interface"),
                      c.reports)
                << log;
        });
    }
}

// ---- header choice of the trunk's requests and responses ----

TEST(SipNNIApplCallTest, TransparentPartAndHeaderPrivacyOfRequests)
{
    // Header lines the call passes through unchanged take the place of the trunk's own lines of
    // the same name, so each name appears once. With header privacy the transparent part is
    // dropped, and the trunk's own Allow is left out as well, while Accept-Language stays.
    struct
    {
        const char* name;
        const char* transparent;
        uint8_t privacy;
        bool transparentSent;
        int allowLines;
        int acceptLanguageLines;
    } const cases[] = {
        {"own Allow and Accept-Language", "", 0, false, 1, 1},
        {"the transparent Allow replaces the builder's", "Allow: INVITE, BYE\r\n", 0, true, 1, 1},
        {"the transparent Accept-Language replaces the builder's", "Accept-Language: de\r\n", 0, true, 1, 1},
        {"header privacy drops the transparent part", "Allow: INVITE, BYE\r\n", SIP_PRIVACY_HEADER, false, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // Set on the context before the request is built. The last row uses the same
            // transparent text as the second and differs in this value alone.
            leg.ctx->setSipPrivacy(c.privacy);
            cSipCtxApplRequest req = nniRequest(leg, "INVITE", nullptr);
            req.m_headerText = c.transparent;
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            cMidDialogSendMsgData data;
            std::string text;
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            const std::string& h = data.m_headers;
            EXPECT_EQ(data.m_methodOrCode, "INVITE");
            // Searching for an empty text finds a match in any string, so the check is skipped for
            // the row that passes nothing through.
            if (*c.transparent != '\0')
            {
                EXPECT_EQ(h.find(c.transparent) != std::string::npos, c.transparentSent) << h;
            }
            EXPECT_EQ(countOf(h, "Allow:"), c.allowLines) << h;
            EXPECT_EQ(countOf(h, "Accept-Language:"), c.acceptLanguageLines) << h;
        });
    }
}

TEST(SipNNIApplCallTest, ReleaseForRefusedTrafficBecomesTheConfiguredCode)
{
    // Cause and internal reason have to match together. 21 with 81 becomes the configured 502 and
    // gets a Q.850 line with cause 27, not 21. Either value with another partner leaves the code
    // of the record, 480, and adds no such line.
    struct
    {
        int32_t cause;
        int32_t reason;
        int code;
        bool q850Line;
    } const cases[] = {
        {21, 81, 502, true},
        {21, 18, 480, false},
        {17, 81, 480, false},
    };
    // The refusal is traced twice: the code it takes and the reason value
    // the Reason line stands for.
    const std::string path = OpRttTraceFilePath();
    // The two texts of a refusal are written at different levels, so both masks are switched on.
    // The size of the file is taken anew for each row, and each row sees its own lines alone.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cause) + "/" + std::to_string(c.reason));
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            sNniMsg<cUceRelease> rel;
            rel.msg->m_causeValue = c.cause;
            rel.msg->m_internalReleaseReason = c.reason;
            cSipCtxApplResponse resp;
            resp.m_ctx = leg.ctx;
            resp.m_uceMsg = &rel.platform;
            resp.m_statusCode = 480;
            resp.m_method = "INVITE";
            cSipEvent ev = nniEvent(205, &resp);
            EXPECT_EQ(leg.appl->postProcessUCERelease_Error(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, std::to_string(c.code));
            EXPECT_EQ(gNniSent[0].headers.find("Reason: Q.850;cause=27;text=\"Destination out of order\"") !=
                          std::string::npos,
                      c.q850Line)
                << gNniSent[0].headers;
        });
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        // The texts differ just in "TRAFFIC" and "traffic", so they are two separate lines. Both
        // must appear for the refused call and neither for the others.
        for (const char* text : {"] TRS rejected it for DCC TRAFFIC:502", "] TRS rejected it for DCC traffic:502"})
            EXPECT_EQ(lines.find(text) != std::string::npos, c.q850Line) << text << "\n" << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// An INVITE with Replaces names a call on this node. On an appliance the SETUP also gets the
// dialog of that call's other leg, so the engine side learns which far dialog is being replaced.
// The way leads from the context "old@h" over its peer index to that context's application dialog.
TEST(SipNNIApplCallTest, TransferInviteOfAnApplianceGetsTheReplacedDialog)
{
    for (const bool appliance : {true, false})
    {
        SCOPED_TRACE(appliance ? "appliance" : "no appliance");
        withNniLeg([&](sNniLeg& leg) {
            sipCmnControl.setAsSipAppliance(appliance);
            leg.ctx->m_rPriority.m_uaType = 3;  // a secure-network call
            // The call the Replaces names, and the dialog of its other leg.
            int rc = -1;
            cSipContext* old = cSipShmData::getNewContext("old@h", rc, false, 0);
            cSipContext* peer = cSipShmData::getNewContext("peer-call", rc, false, 0);
            ASSERT_TRUE(old != nullptr && peer != nullptr);
            // Links the named call to its other leg by context index. Without this link the
            // Call-ID in the Replaces would lead to a context but not to the dialog wanted.
            old->m_peerCtxIndex = peer->getIndex();
            cSipDialogBase* d = nniProbeDialog("peer-call:d", nullptr);
            ASSERT_NE(d, nullptr);
            std::strcpy(d->m_callId, "peer-call");
            std::strcpy(d->m_localTag, "near");
            std::strcpy(d->m_remoteTag, "far");
            // The dialog was opened by the far side, so the far tag is the From tag. That is why
            // the expected text says "from-tag=far;to-tag=near", the reverse of what a dialog
            // opened from here would give.
            d->setFlag(DLG_IS_SERVER, true);
            peer->setApplicationDialog(d);
            XLA::XlaEpInfoReplyMsg ep;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg,
                                    trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>",
                                                "Replaces: old@h;to-tag=a;from-tag=b\r\n"),
                                    ep, rc, msg);
            ASSERT_EQ(rc, 0);
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            const bool added =
                setup->m_pduInfo.getPduItem(cUcePduInfo::PDU_REPLACES, &data, &length) == PDU_OK && data != nullptr;
            EXPECT_EQ(added, appliance);
            if (added)
            {
                // Call-ID and both tags of the other leg's dialog, separated by semicolons. The
                // tags a and b of the received header do not appear in it.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length),
                          "peer-call;from-tag=far;to-tag=near");
            }
            // Takes the dialog off the context before the store goes, as the test joined the two
            // by hand.
            peer->setApplicationDialog(nullptr);
            sipCmnControl.setAsSipAppliance(false);
        });
    }
}

// The Privacy header belongs to the responses that carry an identity: the 180 and the 200 to an
// INVITE. A 200 to BYE and a failure response have none, although the context asks for privacy in
// each row.
TEST(SipNNIApplCallTest, PrivacyOfResponsesGoesWithTheirIdentity)
{
    struct
    {
        const char* method;
        int code;
        bool privacy;
    } const cases[] = {
        {"INVITE", 200, true},
        {"INVITE", 180, true},
        {"BYE", 200, false},
        {"INVITE", 486, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->setSipPrivacy(SIP_PRIVACY_ID);
            sNniMsg<cUceAnswer> answer;
            cSipCtxApplResponse resp;
            resp.m_ctx = leg.ctx;
            resp.m_uceMsg = &answer.platform;
            resp.m_statusCode = c.code;
            resp.m_method = c.method;
            cSipEvent ev = nniEvent(203, &resp);
            leg.appl->postProcessUserResponse(ev);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].headers.find("Privacy:") != std::string::npos, c.privacy) << gNniSent[0].headers;
        });
    }
}

// ---- routing of the trunk INVITE: proxy, emergency route set, 3PCC ----

TEST(SipNNIApplCallTest, InviteThroughAProxyHandsTheEndTargetToTheDialog)
{
    withOutgoingTrunk({{"10.0.0.7", 5060, 0}}, [](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
        ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
        sTempUriData* uri = ctx.getTempUriData();
        ASSERT_NE(uri, nullptr);
        // What the gateway routing left: the proxy as target, the gateway
        // itself kept for a reroute past the proxy.
        uri->m_routeViaProxy = true;
        uri->m_targetHost = "10.0.0.50";
        uri->m_targetPort = 5080;
        uri->m_transportType = WIB_TT_TCP;
        uri->m_proxyEpId = 77;
        // Bit 22 of the proxy's third attribute word allows going past the proxy. It arrives as
        // DLG_PROXY_BYPASS_ALLOWED on the dialog.
        uri->m_proxyAttr3 = static_cast<int32_t>(1u << 22);
        auto endTarget = std::make_unique<cSipProxyData>();
        endTarget->m_host = "10.0.0.7";
        endTarget->m_isEndTarget = true;
        // Remembers the address before the object is moved away. The comparison below then proves
        // that the dialog holds this very object and not a new one.
        cSipProxyData* kept = endTarget.get();
        uri->m_proxyRoute = std::move(endTarget);

        EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
        cSipDialogBase* d = appl.getActiveDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->m_contactHost, "10.0.0.50");
        EXPECT_EQ(d->m_contactPort, 5080);
        EXPECT_EQ(d->m_transportType, WIB_TT_TCP);
        EXPECT_EQ(d->getEndpointId(), 77);
        EXPECT_TRUE(d->flag(DLG_PROXY_BYPASS_ALLOWED));
        EXPECT_TRUE(d->flag(DLG_PROXY_ROUTE_DATA));
        // The ownership goes from the URI data to the dialog. The URI data have none left
        // afterwards, so the object has a single owner and is freed once.
        EXPECT_EQ(d->getProxyData(), kept);
        EXPECT_EQ(uri->m_proxyRoute, nullptr);
    });
}

// A trunk reached through its proxy: the URI data as the engine's SETUP
// has them made go to the proxy, and the trunk the SETUP named is kept as
// the end target a reroute past an unanswering proxy goes to (before, the
// end target had no host: only a SIP-Q gateway's set-up kept one).
TEST(SipNNIApplCallTest, TrunkBehindAProxyKeepsTheSetupsTargetAsEndTarget)
{
    // The last value of the contact is the endpoint id of its proxy, 2. It has to match the proxy
    // provisioned in the lambda; the -1 before it just keeps the default so that this field can be
    // reached.
    withOutgoingTrunk({{"10.0.0.7", 5071, XLA::XLA_CONTACT_ATTR_UDP, -1, 2}},
                      [](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent&, cUceSetup& setup) {
                          XLA::Endpoint proxy;
                          proxy.m_epId = 2;
                          // Two marks are needed on the proxy's side, 0x0800 for being a proxy and
                          // 0x1000 for being routed through. The trunk itself carries 0x1000
                          // below.
                          proxy.m_data.m_attributes2 = 0x0800 | 0x1000;  // proxy, routed via proxy
                          ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
                          XLA::XlaContact pc;
                          pc.m_bindingId = 20;
                          std::strcpy(pc.m_host, "10.0.0.2");
                          std::strcpy(pc.m_contactUri, "sip:proxy@10.0.0.2");
                          pc.m_port = 5090;
                          // The proxy has a contact of its own under endpoint 2. Its host and port
                          // are what the target of the INVITE must show afterwards.
                          ASSERT_EQ(XLA::xlaProvisionContact(2, pc), 0);

                          setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
                          std::strcpy(setup.m_calledParty.m_e164.m_digits, "4930123");
                          setup.m_connectAddress.m_host.setHostAddress("10.0.0.7");
                          setup.m_connectAddress.m_port = 5071;
                          setParam(setup, UCE_MSGPARAM_CONNECT_ADDRESS);
                          XLA::XlaEpInfoReplyMsg trunk;
                          trunk.m_epId = 5;
                          trunk.m_attributes2 = 0x1000;  // routed via its proxy
                          sTempUriData uri;
                          ASSERT_EQ(appl.formUriheaderData(&ctx, &setup, trunk, 1, 5, false, &uri), 0);
                          EXPECT_TRUE(uri.m_routeViaProxy);
                          EXPECT_EQ(uri.m_targetHost, "10.0.0.2");
                          EXPECT_EQ(uri.m_targetPort, 5090);
                          ASSERT_NE(uri.m_proxyRoute, nullptr);
                          const cSipProxyData& end = *uri.m_proxyRoute;
                          EXPECT_TRUE(end.m_isEndTarget);
                          EXPECT_EQ(end.m_host, "10.0.0.7");
                          EXPECT_EQ(end.m_port, 5071);
                          EXPECT_EQ(end.m_epId, 5);
                      });
}

TEST(SipNNIApplCallTest, RouteSetOfTheTrunkInvite)
{
    // The name has 82 characters with scheme and suffix. Cut to 63 it consists of "sip:" and 59
    // letters, which is what the trace comparison at the end expects.
    const std::string longEsrp = "sip:" + std::string(70, 'e') + ".example";
    struct
    {
        const char* name;
        bool ng911;
        const char* esrp;  // nullptr: none
        // The first request URI of an emergency call. Without it no route for the ESRP is put in
        // front, though the ESRP itself is still noted on the dialog, as the expected length of 16
        // shows.
        const char* firstRequestUri;
        std::vector<std::string> expected;
        std::size_t esrpLength;
    } const cases[] = {
        {"plain loose routes", false, nullptr, "", {"<sip:p1.example;lr>", "<sip:p2.example;lr>"}, 0},
        {"emergency call: the ESRP in front",
         true,
         "sip:esrp.example",
         "sip:psap.example:5060",
         {"<sip:esrp.example;lr>", "<sip:p1.example;lr>", "<sip:p2.example;lr>"},
         16},
        {"emergency call without a first request URI: no ESRP route",
         true,
         "sip:esrp.example",
         "",
         {"<sip:p1.example;lr>", "<sip:p2.example;lr>"},
         16},
        {"an ESRP name is cut to 63 characters", true, longEsrp.c_str(), "", {"<sip:p1.example;lr>", "<sip:p2.example;lr>"},
         63},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t from = vyttest::readFile(path).size();
        withOutgoingTrunk({{"10.0.0.7", 5060, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup&) {
                              ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
                              sTempUriData* uri = ctx.getTempUriData();
                              // Given as bare URIs. The dialog stores them as loose routes in
                              // angle brackets with ";lr", in the same order.
                              uri->m_routes = {"sip:p1.example", "sip:p2.example"};
                              if (c.ng911)
                                  uri->m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
                              if (c.esrp != nullptr)
                              {
                                  uri->m_esrpRouteSet = true;
                                  uri->m_esrpRoute = c.esrp;
                              }
                              uri->m_ng911RouteUri = c.firstRequestUri;
                              EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                              cSipDialogBase* d = appl.getActiveDialog();
                              ASSERT_NE(d, nullptr);
                              EXPECT_EQ(d->flag(DLG_NG911_CALL), c.ng911);
                              EXPECT_EQ(d->flag(DLG_ESRP_KNOWN), c.esrp != nullptr);
                              // The dialog's copy of the ESRP has a fixed size, so the length
                              // shows the cut: 16 for "sip:esrp.example" and 63 for the long name.
                              EXPECT_EQ(std::strlen(d->m_esrpUri), c.esrpLength);
                              std::vector<std::string> got;
                              for (int i = 0; i < d->m_routeSet.m_count; ++i)
                                  got.emplace_back(d->m_routeSet.getRoute(i));
                              EXPECT_EQ(got, c.expected);
                              // The emergency marks are traced under the call's own
                              // prefix, the text right after it.
                              const std::string all = vyttest::readFile(path);
                              const std::string lines = all.size() > from ? all.substr(from) : std::string();
                              const std::string lead = ": sipDialogEmergency.cpp_";
                              // Finds each prefix written from the emergency source file, goes to
                              // the "] " that ends it and compares the text right behind. A plain
                              // search would also accept a line with something between prefix and
                              // text, for example a second prefix.
                              const auto tracedRightAfterPrefix = [&](const std::string& text) {
                                  for (std::size_t at = lines.find(lead); at != std::string::npos;
                                       at = lines.find(lead, at + 1))
                                  {
                                      const std::size_t close = lines.find("] ", at + lead.size());
                                      if (close != std::string::npos && lines.compare(close + 2, text.size(), text) == 0)
                                          return true;
                                  }
                                  return false;
                              };
                              EXPECT_EQ(tracedRightAfterPrefix("NG911 call: Set dialog NG911 flag=1"), c.ng911)
                                  << lines;
                              const std::string esrp = c.esrp != nullptr ? c.esrp : "";
                              // The traced name is the stored one, so the expected text is cut to
                              // the same length before the newline is added. A text without the
                              // cut would not match.
                              EXPECT_EQ(tracedRightAfterPrefix("NG911 call: Set dialog ESRP =" +
                                                               esrp.substr(0, c.esrpLength) + "\n"),
                                        c.esrp != nullptr)
                                  << lines;
                          });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipNNIApplCallTest, ThirdPartyCallWithoutSdpGetsADummyOfferWhenTheTrunkAsks)
{
    // The value is copied into a string at once, because the memory getenv points to may change
    // with the next setenv.
    const char* savedCfg = ::getenv("VYT_CFG_FILE");
    const std::string saved = savedCfg != nullptr ? savedCfg : "";
    const std::string cfg = vyttest::makeTempDirForProcess("nni3pcc_") + "/config";
    ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    // The dummy session as the SIP settings read it: both nodes' address
    // and the codec list.
    constexpr const char* kKeys[] = {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr",
                                     "Quv/Sip/DummyCodecList"};
    // Writes the three settings into the test's own configuration file and makes the control
    // object read them again, between the begin and end calls that frame a parameter change. Both
    // nodes get the same address, so it does not matter which of them the test runs as.
    auto configure = [&](const char* address, const char* codecs) {
        std::string why;
        EXPECT_TRUE(vyt::cfgSetValue(cfg, kKeys[0], address, true, &why)) << why;
        EXPECT_TRUE(vyt::cfgSetValue(cfg, kKeys[1], address, true, &why)) << why;
        EXPECT_TRUE(vyt::cfgSetValue(cfg, kKeys[2], codecs, true, &why)) << why;
        sipVytCfgBeginParam();
        for (const char* key : kKeys)
            sipCmnControl.sipCmnReReadConfig(key);
        sipVytCfgEndParam(1);
    };
    configure("10.9.9.9", "PCMU");
    // Makes sure the settings were really taken over. Without a codec list the later expectations
    // would be about a missing configuration and not about the trunk.
    ASSERT_EQ(sipCmnControl.texts().dummyCodecList, "PCMU");

    struct
    {
        const char* name;
        bool refusesInviteWithoutSdp;
        bool prack;
        bool dummy;
    } const cases[] = {
        {"the trunk takes no INVITE without SDP, uses PRACK", true, true, true},
        {"the trunk takes no INVITE without SDP, no PRACK", true, false, true},
        {"the trunk takes an INVITE without SDP", false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withOutgoingTrunk({{"10.0.0.7", 5060, 0}},
                          [&](cSipNNIAppl& appl, cSipContext& ctx, cSipEvent& event, cUceSetup& setup) {
                              XLA::Endpoint ep;
                              ep.m_epId = 5;
                              // Bit 13 says that the trunk refuses an INVITE without SDP, bit 29
                              // that it uses PRACK. The endpoint is provisioned again before the
                              // preparing step, which reads both.
                              ep.m_data.m_attributes2 = (c.refusesInviteWithoutSdp ? nniBit(13) : 0) |
                                                 (c.prack ? nniBit(29) : 0);
                              ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
                              setup.m_3pccCallType = 1;
                              // The call starts as one whose media come later, which is what a
                              // third-party call without SDP is. With the dummy offer the mark is
                              // taken back, as the INVITE now does carry a description.
                              ctx.m_bits.m_delayedMediaStream = 1;
                              ASSERT_EQ(appl.preProcessUCESetupRequest(event), 0);
                              EXPECT_EQ(ctx.m_bits.m_3pccNniCall != 0, c.dummy);
                              EXPECT_EQ(ctx.m_bits.m_delayedMediaStream != 0, !c.dummy);
                              // The offer is looked for on the engine's side of the call's
                              // description, where an offer of the engine would be. The first
                              // check covers a call that has no description at all.
                              const bool offer = ctx.getSdpMsg() != nullptr &&
                                                 ctx.getSdpMsg()->m_uceSideSdp.isSdpPresent();
                              EXPECT_EQ(offer, c.dummy);
                              EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                              // PRACK interworking needs both the dummy offer and a trunk that
                              // uses PRACK. It is read after the sending step, which is where the
                              // dialog has all its data.
                              EXPECT_EQ(appl.m_prackInterworkAllowed, c.dummy && c.prack);
                          });
    }
    // Empties the settings while the variable still points to the test's file. Done after the
    // variable is restored, it would write into the wrong configuration.
    configure("", "");
    if (saved.empty())
        ::unsetenv("VYT_CFG_FILE");
    else
        ::setenv("VYT_CFG_FILE", saved.c_str(), 1);
}

// The trunk goes through the Contacts of a 302 again and rewrites the numbers in an existing
// reroute list. The entries must keep their places: the second Contact repeats the request URI and
// takes no entry, so Contact number and entry number differ from there on.
TEST(SipNNIApplCallTest, TrunkRefreshesTheNumbersOfItsRerouteList)
{
    const std::string own = "192.0.2.10";
    // Keeps a copy of the whole control object, since the addresses set below are spread over
    // several of its fields. The copy is written back at the end.
    const auto saved = std::make_unique<cSipCmnControl>(sipCmnControl);
    sipCmnControl.setVirtualAddresses(own.c_str(), "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
    sipCmnControl.setOwnAddresses(own.c_str(), "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
    withNniLeg([&](sNniLeg& leg) {
        // The address the call was sent to. The Contact with the same URI would lead back to it
        // and is therefore refused by the list builder.
        std::strcpy(leg.ctx->m_reqUri, "sip:bob@10.0.0.2");
        // Seven Contacts: only the first five are looked at; the refused
        // second one takes no entry, so the numbers land in the entries
        // the list gave their contacts.
        std::string contacts;
        for (const std::string& u : std::vector<std::string>{"sip:carol@10.0.0.3", "sip:bob@10.0.0.2", "sip:+4930123@" + own,
                                     "sip:alias9@" + own, "sip:555-77@" + own, "sip:+111@" + own, "sip:+222@" + own})
            contacts += "Contact: <" + u + ">\r\n";
        auto sip = uceParsed("SIP/2.0 302 Moved\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK1\r\n"
                             "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: trunk-call\r\n"
                             "CSeq: 7 INVITE\r\n" + contacts + "Content-Length: 0\r\n\r\n");
        ASSERT_NE(sip, nullptr);
        cSipRerouteContactList list;
        list.buildRerouteContactList(sip.get(), leg.ctx);
        // Five Contacts are looked at and one is refused, which leaves four. The sixth and seventh
        // are numbers at this system too, but they are beyond the limit.
        ASSERT_EQ(list.m_count, 4);
        // Spoil what the list builder wrote, and the loop count.
        for (sSipRerouteContact& e : list.m_entries)
        {
            // After this a correct number in an entry can come only from the call under test. The
            // plan 9 is a value neither the builder nor the trunk writes for these Contacts.
            e.m_e164.m_digits[0] = '\0';
            e.m_e164.m_numberingPlan = 9;
        }
        list.m_loopCount = 3;
        EXPECT_EQ(leg.appl->updateRerouteList(sip.get(), list), 0);
        struct
        {
            int kind;
            const char* digits;
            int plan;
        } const expected[] = {
            {SIP_REROUTE_ALIAS, "", 9},         // not at this system
            {SIP_REROUTE_E164, "+4930123", 0},  // a number at this system
            {SIP_REROUTE_ALIAS, "", 9},         // a letter: no number
            {SIP_REROUTE_E164, "55577", 0},     // separators trimmed
            {0, "", 9},                         // an entry the list did not use
        };
        // Covers the four used entries and the first unused one. The two number entries get plan 0
        // and digits, "555-77" as "55577"; the alias entries and the unused one keep what was
        // spoiled.
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(list.m_entries[i].m_kind, expected[i].kind);
            EXPECT_STREQ(list.m_entries[i].m_e164.m_digits, expected[i].digits);
            EXPECT_EQ(list.m_entries[i].m_e164.m_numberingPlan, expected[i].plan);
        }
        // The loop count is not part of the refresh. It has to survive, because it was set before
        // and belongs to the list as a whole.
        EXPECT_EQ(list.m_loopCount, 3);
        EXPECT_EQ(leg.appl->updateRerouteList(nullptr, list), 1);
    });
    sipCmnControl = *saved;
}

// ---- headers the trunk builders add for the call and its messages ----

namespace
{
// The headers of the trunk's response built for an engine message.
std::string nniResponseHeaders(sNniLeg& leg, int code, const char* method, const VytComMsg_t* msg)
{
    // The response builder hands its result to the dialog by itself, so the headers are read from
    // the probe and the vector is emptied first. Anything but exactly one send gives "(not sent)",
    // a text that contains no header and so fails searches for one.
    gNniSent.clear();
    cSipCtxApplResponse resp;
    resp.m_ctx = leg.ctx;
    resp.m_uceMsg = msg;
    resp.m_statusCode = code;
    resp.m_method = method;
    cSipEvent ev = nniEvent(205, &resp);
    std::string text;
    cMidDialogSendMsgData data;
    leg.appl->sipBuildResponse(ev, text, data, leg.dialog);
    return gNniSent.size() == 1 ? gNniSent[0].headers : "(not sent)";
}

// The headers and send data of the trunk's request built for an engine
// message.
std::string nniRequestHeaders(sNniLeg& leg, const char* method, const VytComMsg_t* msg,
                              cMidDialogSendMsgData* out = nullptr)
{
    // The request builder leaves its result in the send data and sends nothing, unlike the
    // response builder above. A caller that also needs the body or the alternative contact passes
    // its own data object and gets it filled.
    cSipCtxApplRequest req = nniRequest(leg, method, msg);
    cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
    std::string text;
    cMidDialogSendMsgData data;
    leg.appl->sipBuildMethod(ev, text, out != nullptr ? *out : data, leg.dialog, nullptr);
    return (out != nullptr ? *out : data).m_headers;
}
} // namespace

// An offer this side makes in a response goes out with its ANAT grouping
// but without the Require that a request carrying it gets.
TEST(SipNNIApplCallTest, OfferInATrunkResponseGetsNoRequireForAnat)
{
    // Two audio lines, one with an IPv6 and one with an IPv4 address, joined as alternatives by
    // the ANAT group. The grouping has to reach the peer unchanged in the body.
    const std::string anat = "v=0\r\no=bob 280744730 28977631 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\n"
                             "a=group:ANAT 1 2\r\nm=audio 25000 RTP/AVP 0\r\nc=IN IP6 2001:db8::1\r\na=mid:1\r\n"
                             "m=audio 22334 RTP/AVP 0\r\nc=IN IP4 192.0.2.1\r\na=mid:2\r\n";
    const bool savedAnat = sipCmnControl.m_anatSupport;
    sipCmnControl.m_anatSupport = true;
    withNniLeg([&](sNniLeg& leg) {
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(anat.c_str(), 0), 0);
        leg.ctx->sipUpdateUceSideSdp(&offer);
        // State 0 means that no offer or answer is open, so the description of the engine goes out
        // as a new offer. The flag on the dialog says that the contact understands ANAT.
        leg.ctx->m_bits.m_offerAnswerState = 0;
        leg.dialog->setFlag(DLG_CONTACT_ANAT, true);
        gNniSent.clear();
        cSipCtxApplResponse resp;
        resp.m_ctx = leg.ctx;
        resp.m_statusCode = 200;
        resp.m_method = "INVITE";
        resp.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
        cSipEvent ev = nniEvent(205, &resp);
        std::string text;
        cMidDialogSendMsgData data;
        leg.appl->sipBuildResponse(ev, text, data, leg.dialog);
        ASSERT_EQ(gNniSent.size(), 1u);
        EXPECT_NE(gNniSent[0].body.find("a=group:ANAT"), std::string::npos) << gNniSent[0].body;
        // The option tag for ANAT would appear in a Require header. A request with such an offer
        // gets it, a response must not.
        EXPECT_EQ(gNniSent[0].headers.find("sdp-anat"), std::string::npos) << gNniSent[0].headers;
    });
    sipCmnControl.m_anatSupport = savedAnat;
}

// The trunk's request body traces its offer adjustments in its own words:
// each offer it adjusts, the saving of a changed one with its text, and the
// body of an INFO relayed from the engine's FACILITY.
TEST(SipNNIApplCallTest, RequestBodyStepsAreTracedInTheTrunksWords)
{
    const std::string plain = "v=0\r\no=gw 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\n";
    // Adds the two ICE lines to the same description. The contact is marked as one without ICE
    // support below, so the trunk has to remove them; that makes this the offer that is changed.
    const std::string withIce = plain + "a=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n";
    struct
    {
        const char* name;
        // Refers to the strings declared above the table, which live longer than the loop.
        const std::string& sdp;
        bool saved;
    } const cases[] = {
        {"an offer the trunk changes", withIce, true},
        {"an offer it leaves", plain, false},
    };
    const bool savedIce = sipCmnControl.m_iceInterworking;
    sipCmnControl.m_iceInterworking = true;
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    // Gives what was written to the trace file since the given size. The same step is needed for
    // the two offers and for the INFO.
    const auto traceSince = [&](std::size_t from) {
        const std::string all = vyttest::readFile(path);
        return all.size() > from ? all.substr(from) : std::string();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            cSdpNegotiator offer;
            offer.clear();
            ASSERT_EQ(offer.sdpParse(c.sdp.c_str(), 0), 0);
            leg.ctx->sipUpdateUceSideSdp(&offer);
            leg.ctx->m_bits.m_offerAnswerState = 0;
            leg.dialog->setContactICESupport(false);
            cSipCtxApplRequest req = nniRequest(leg, "UPDATE", nullptr);
            req.m_flags = cSipCtxApplRequest::FLAG_SDP_BODY;
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            std::string text;
            cMidDialogSendMsgData data;
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            const std::string body(data.m_body.m_text != nullptr ? data.m_body.m_text : "", data.m_body.m_length);
            EXPECT_NE(body.find("m=audio 4000"), std::string::npos) << body;
            // Holds for both rows: the changed offer has lost its ICE lines, and the other never
            // had any. That something was changed is shown by the trace lines further down.
            EXPECT_EQ(body.find("a=ice-ufrag"), std::string::npos) << body;
        });
        const std::string lines = traceSince(from);
        EXPECT_NE(lines.find("] Add SDP or other body for NON-INVITE Requests"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("] Save Modified SDP\n") != std::string::npos, c.saved) << lines;
        EXPECT_EQ(lines.find("] Modified SDP offer is:\nv=0") != std::string::npos, c.saved) << lines;
        // The general request builder has its own wording for the same step. It must not appear,
        // since the trunk's builder writes the line in its place.
        EXPECT_EQ(lines.find("Save Modified SDP offer in dialog."), std::string::npos) << lines;
    }
    {
        SCOPED_TRACE("an INFO relayed from a FACILITY");
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            sNniMsg<cUceFacility> facility;
            facility.msg->m_pduInfo.init(facility.msg->m_pduLength, cUcePduInfo::kControlValue);
            const std::string mime = "Signal=5\r\nDuration=160\r\n";
            // The engine's item includes the terminating NUL, hence the size plus one. The body
            // sent to the peer must not contain it, and the comparison below is made with the
            // plain text.
            ASSERT_EQ(facility.msg->m_pduInfo.addData(mime.c_str(), static_cast<uint16_t>(mime.size() + 1),
                                                      cUcePduInfo::eTLV_SipMimeBody, facility.msg->m_pduLength),
                      PDU_OK);
            cMidDialogSendMsgData data;
            nniRequestHeaders(leg, "INFO", &facility.platform, &data);
            EXPECT_EQ(std::string(data.m_body.m_text != nullptr ? data.m_body.m_text : "", data.m_body.m_length),
                      mime);
        });
        const std::string lines = traceSince(from);
        EXPECT_NE(lines.find("] MIME body:\nSignal=5\r\nDuration=160"), std::string::npos) << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.m_iceInterworking = savedIce;
}

// A trunk call's mid-call steps (an UPDATE with its offer, an INFO relayed
// from the engine's FACILITY, the response to the far end's request):
// every line written on the way carries the trace writer's level word in
// its level slot, not the call's key or a source name, and no text repeats
// a prefix of that shape after the writer's.
TEST(SipNNIApplCallTest, ATrunkCallsLinesCarryTheirLevelWord)
{
    const std::string sdp = "v=0\r\no=gw 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                            "m=audio 4000 RTP/AVP 0\r\na=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n";
    const bool savedIce = sipCmnControl.m_iceInterworking;
    sipCmnControl.m_iceInterworking = true;
    const std::string path = OpRttTraceFilePath();
    const std::size_t from = vyttest::readFile(path).size();
    // All trace levels are on, because the rule checked here is about every line on the way and
    // not about particular ones. The file is read from the size taken before, so lines of other
    // tests are not judged.
    OpRttSetFacilityMask(sipTraceId(), ~0u);
    withNniLeg([&](sNniLeg& leg) {
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(sdp.c_str(), 0), 0);
        leg.ctx->sipUpdateUceSideSdp(&offer);
        leg.ctx->m_bits.m_offerAnswerState = 0;
        leg.dialog->setContactICESupport(false);
        cSipCtxApplRequest req = nniRequest(leg, "UPDATE", nullptr);
        req.m_flags = cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
        std::string text;
        cMidDialogSendMsgData data;
        leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
    });
    // A second leg is made for the INFO, so it starts without the offer and the state of the
    // UPDATE. The lines of both legs are evaluated together.
    withNniLeg([&](sNniLeg& leg) {
        sNniMsg<cUceFacility> facility;
        facility.msg->m_pduInfo.init(facility.msg->m_pduLength, cUcePduInfo::kControlValue);
        const std::string mime = "Signal=5\r\nDuration=160\r\n";
        ASSERT_EQ(facility.msg->m_pduInfo.addData(mime.c_str(), static_cast<uint16_t>(mime.size() + 1),
                                                  cUcePduInfo::eTLV_SipMimeBody, facility.msg->m_pduLength),
                  PDU_OK);
        cMidDialogSendMsgData data;
        nniRequestHeaders(leg, "INFO", &facility.platform, &data);
    });
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.m_iceInterworking = savedIce;
    const std::string all = vyttest::readFile(path);
    const std::string trace = all.size() > from ? all.substr(from) : std::string();

    // The words the trace writer may put at the start of its bracket. A call key or a source name
    // in that place is not in the set and makes the line a bad one.
    static const std::set<std::string> kLevelWords = {"ERROR",        "INFO", "ENTRY_EXIT", "HEX",  "DYN_SHM_ERR",
                                                      "DYN_SHM_INFO", "APP",  "DLG",        "TX",   "SIP_MEM_MGT",
                                                      "DEBUG",        "PERF", "IN_DETAIL",  "TRACE"};
    // Matches the first bracket of a line: a word, a colon, a source name with line number. "x
    // [INFO: a.cpp_12] text" gives INFO, a.cpp and 12, and the match ends before "text". The
    // second pattern looks for one more bracket of that shape at the very start of the text.
    static const std::regex kPrefix(R"(^[^\[]*\[([^\] \[:]+): ([^\] \[]+)_([0-9]+)\] )");
    static const std::regex kRepeated(R"(^\[[^\] \[]+: [^\] \[]+_[0-9]+\] )");
    std::size_t seen = 0;
    std::string bad;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        // Lines without a prefix are the further lines of a text with several, such as an SDP
        // body. They have no level slot to check and are not counted.
        if (!std::regex_search(line, m, kPrefix))
            continue;
        ++seen;
        const std::string text = line.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
        if (kLevelWords.count(m[1].str()) == 0 || std::regex_search(text, kRepeated))
            bad += line + "\n";
    }
    // Guards against an empty run: with no lines traced, or with a pattern that no longer matches,
    // the list of bad lines would be empty as well.
    EXPECT_GT(seen, 5u) << trace;
    EXPECT_TRUE(bad.empty()) << "of " << seen << " lines:\n" << bad;
}

// A request that may carry an offer traces its body step even when the
// call's description holds none for the far end yet (the far end's SDP
// came, the engine's did not): nothing is rendered, the step is still
// taken. A session refresh, an offer or answer pending from the far end
// and a request without SDP take no such step.
TEST(SipNNIApplCallTest, RequestBodyStepIsTracedWithoutAnOfferToRender)
{
    const std::string farEnd = "v=0\r\no=gw 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                               "m=audio 4000 RTP/AVP 0\r\n";
    struct
    {
        const char* name;
        uint8_t flags;
        // Together with the flags this decides whether the step is taken. With 0 an offer may go;
        // with 2 an offer of the far end waits for its answer, and with 3 both have been
        // exchanged.
        uint32_t offerAnswerState;
        bool traced;
    } const cases[] = {
        {"an offer may go", cSipCtxApplRequest::FLAG_SDP_BODY, 0, true},
        {"a session refresh", cSipCtxApplRequest::FLAG_SDP_BODY | cSipCtxApplRequest::FLAG_SESSION_REFRESH, 0,
         false},
        {"the far end's offer waits for its answer", cSipCtxApplRequest::FLAG_SDP_BODY, 2, false},
        {"offer and answer exchanged", cSipCtxApplRequest::FLAG_SDP_BODY, 3, false},
        {"no SDP asked for", 0, 0, false},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            cSdpNegotiator received;
            received.clear();
            ASSERT_EQ(received.sdpParse(farEnd.c_str(), 0), 0);
            // Storing the far end's description creates the call's SDP record but leaves the
            // engine's side empty. The two assertions below confirm exactly that state, since a
            // call without any record would be a different case.
            leg.ctx->sipUpdateNetworkSideSdp(&received);
            ASSERT_NE(leg.ctx->getSdpMsg(), nullptr);
            ASSERT_FALSE(leg.ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent());
            leg.ctx->m_bits.m_offerAnswerState = c.offerAnswerState;
            cSipCtxApplRequest req = nniRequest(leg, "UPDATE", nullptr);
            req.m_flags = c.flags;
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            std::string text;
            cMidDialogSendMsgData data;
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            EXPECT_EQ(data.m_body.m_length, 0u);
        });
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        // Counted and not just searched, as the step must be traced once per request. The body is
        // empty in each row, so the trace line is the only visible sign of the step.
        EXPECT_EQ(countOf(lines, "] Add SDP or other body for NON-INVITE Requests"), c.traced ? 1 : 0) << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// An offer the trunk makes in a response is adjusted by the response's
// rules: the m-lines an earlier offer noted are forgotten, a plain RTP
// offer takes the security out of the call-type line, and a changed offer
// is kept and traced with its text.
TEST(SipNNIApplCallTest, ResponseOfferIsAdjustedByTheResponseRules)
{
    const std::string head = "v=0\r\no=gw 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n";
    const std::string plain = head + "m=audio 4000 RTP/AVP 0\r\n";
    const std::string withIce = plain + "a=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n";
    // The same call with the secure profile in the m-line. It is the one row in which the call
    // type may keep naming the security.
    const std::string srtp = head + "m=audio 4000 RTP/SAVP 0\r\n"
                                    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n";
    struct
    {
        const char* name;
        const std::string& sdp;
        bool securityKept;
        bool saved;
    } const cases[] = {
        {"plain RTP: the call type names no security", plain, false, false},
        {"SRTP: the call type keeps its security", srtp, true, false},
        {"an offer the trunk changes is kept and traced", withIce, false, true},
    };
    const bool savedIce = sipCmnControl.m_iceInterworking;
    const bool savedBe = sipCmnControl.m_bestEffortSRTP;
    const bool savedBeSdes = sipCmnControl.m_bestEffortSRTPSDES;
    sipCmnControl.m_iceInterworking = true;
    // Best-effort SRTP is switched off, so that a plain RTP line really means an unsecured offer.
    // All three settings are process-wide and are restored after the loop.
    sipCmnControl.m_bestEffortSRTP = false;
    sipCmnControl.m_bestEffortSRTPSDES = false;
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t from = vyttest::readFile(path).size();
        withNniLeg([&](sNniLeg& leg) {
            cSdpNegotiator offer;
            offer.clear();
            ASSERT_EQ(offer.sdpParse(c.sdp.c_str(), 0), 0);
            leg.ctx->sipUpdateUceSideSdp(&offer);
            leg.ctx->m_bits.m_offerAnswerState = 0;
            leg.dialog->setContactICESupport(false);
            // Plays the note of an earlier offer: the dialog has m-line indices when this text is
            // not empty. The response has to forget them, which is checked at the end of the
            // lambda for each row.
            std::strcpy(leg.dialog->m_beSrtpSdpText, "1");
            cSipCtxApplResponse resp;
            resp.m_ctx = leg.ctx;
            resp.m_statusCode = 200;
            resp.m_method = "INVITE";
            resp.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
            // The call-type line arrives ready made with the response. The trunk has to take it
            // out again when the offer turns out to be plain RTP, so the line is present in each
            // row at the start.
            resp.m_extraHeaders = "X-Brandel-Call-Type: ST-secure\r\n";
            cSipEvent ev = nniEvent(205, &resp);
            std::string text;
            cMidDialogSendMsgData data;
            leg.appl->sipBuildResponse(ev, text, data, leg.dialog);
            ASSERT_EQ(gNniSent.size(), 1u);
            EXPECT_NE(gNniSent[0].body.find("m=audio 4000"), std::string::npos) << gNniSent[0].body;
            EXPECT_EQ(gNniSent[0].headers.find("ST-secure") != std::string::npos, c.securityKept)
                << gNniSent[0].headers;
            EXPECT_FALSE(leg.dialog->hasMLineIndices());
        });
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        EXPECT_EQ(lines.find("] Save Modified SDP\n") != std::string::npos, c.saved) << lines;
        EXPECT_EQ(lines.find("] Modified SDP offer is:\nv=0") != std::string::npos, c.saved) << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.m_iceInterworking = savedIce;
    sipCmnControl.m_bestEffortSRTP = savedBe;
    sipCmnControl.m_bestEffortSRTPSDES = savedBeSdes;
}

TEST(SipNNIApplCallTest, ResponseHeadersOfTheCallAndOfTheProgress)
{
    tSipReasonTable table;
    // The entry has a SIP part as well. The PROGRESS row must nevertheless show the Q.850 part
    // alone, even though the trunk allows SIP reasons too, hence the search for ",SIP".
    table[34] = cSipReason{1, 34, "No circuit available", 503, "Service Unavailable"};
    sipSetReasonTable(table);
    struct
    {
        const char* name;
        int code;
        bool retryAfter;
        int32_t progressKind;  // -1: a RELEASE instead of a PROGRESS
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } const cases[] = {
        {"Retry-After of the call", 486, true, -1, {"Retry-After: 30 (Temporary Failure)"}, {}},
        {"no Retry-After without the call's mark", 486, false, -1, {}, {"Retry-After:"}},
        {"Min-Expires on 423", 423, false, -1, {"Min-Expires: 60"}, {}},
        {"a PROGRESS of kind 7: the table's Q.850 line alone", 183, false, 7,
         {"Reason: Q.850;cause=34;text=\"No circuit available\""}, {",SIP"}},
        {"a PROGRESS of another kind: no Reason", 183, false, 0, {}, {"Reason:"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // All three reason marks are on, so a missing Reason in the last row is due to the
            // kind of the PROGRESS and not to the trunk's settings.
            leg.appl->m_bits.m_xlaEpAttrGenerateReason = 1;
            leg.appl->m_bits.m_xlaEpAttrSendReasonForQ850 = 1;
            leg.appl->m_bits.m_xlaEpAttrSendReasonForSip = 1;
            // The Retry-After comes from a mark of the call. The second row has the same code 486
            // without the mark and expects none.
            leg.ctx->m_bits.m_retryAfter = c.retryAfter ? 1 : 0;
            sNniMsg<cUceProgress> progress;
            // The cause is the id under which the table holds the line. Changing one without the
            // other would leave the PROGRESS row without its Reason.
            progress.msg->m_causeValue = 34;
            progress.msg->m_progressKind = c.progressKind;
            sNniMsg<cUceRelease> rel;
            // The rows with kind -1 use the RELEASE, the others the PROGRESS. Both messages are
            // made each time, and just one is handed over.
            const std::string h = nniResponseHeaders(leg, c.code, "INVITE",
                                                     c.progressKind >= 0 ? &progress.platform : &rel.platform);
            for (const std::string& line : c.lines)
                EXPECT_NE(h.find(line + "\r\n"), std::string::npos) << h;
            for (const std::string& text : c.absent)
                EXPECT_EQ(h.find(text), std::string::npos) << h;
        });
    }
    sipSetReasonTable({});
}

TEST(SipNNIApplCallTest, PrecedenceAndEmergencyRoutingHeaders)
{
    struct
    {
        const char* name;
        bool mlpp;
        int e911Mode;
        bool doNotSendEsrp;
        const char* method;
        // Chooses the message as well: 0 sends a SETUP with an emergency call in it, any other
        // value a RELEASE with this reason.
        int32_t releaseReason;  // 0: no RELEASE, a SETUP
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } const cases[] = {
        {"INVITE of a call with precedence", true, E911_ENTERPRISE, false, "INVITE", 0,
         {"Resource-Priority: uc-000000.6"}, {"esnet"}},
        {"no precedence headers without precedence configured", false, E911_ENTERPRISE, false, "INVITE", 0, {},
         {"Resource-Priority:"}},
        {"emergency routing of an emergency call", false, E911_ESRP_1, false, "INVITE", 0,
         {"Resource-Priority: esnet.1"}, {"psap-callback"}},
        {"emergency routing towards a trunk that takes none", false, E911_ESRP_1, true, "INVITE", 0, {},
         {"esnet.1"}},
        {"BYE of a preempted call: the preemption Reason alone", true, E911_ENTERPRISE, false, "BYE",
         UCE_RELEASE_REASON_UA_PREEMPTION, {"Reason: preemption;cause=1;text=\"UA Preemption\""}, {"Q.850"}},
        {"CANCEL of a network preemption", true, E911_ENTERPRISE, false, "CANCEL",
         UCE_RELEASE_REASON_NETWORK_PREEMPTION,
         {"Reason: preemption;cause=5;text=\"Network Preemption\""}, {"Q.850"}},
        {"CANCEL without precedence configured keeps its Q.850 Reason", false, E911_ENTERPRISE, false, "CANCEL",
         UCE_RELEASE_REASON_NETWORK_PREEMPTION, {"Reason: Q.850;cause=31"}, {"preemption"}},
    };
    const siptest::cPrecedenceSettings precedence;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // Precedence and emergency mode are varied independently. With precedence on, the
            // INVITE names the call's own namespace; in the emergency mode it names esnet instead,
            // and the preemption reasons need the precedence feature.
            sipCmnControl.m_mllpFeature = c.mlpp;
            sipCmnControl.setE911Mode(c.e911Mode);
            // The trunk can refuse the emergency headers. That row is otherwise equal to the one
            // before and must lose the esnet line.
            leg.ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders = c.doNotSendEsrp ? 1 : 0;
            // Network domain, precedence domain and priority make up the header value: "uc",
            // "000000" and '6' give "uc-000000.6".
            std::snprintf(leg.ctx->m_rPriority.m_networkDomain, sizeof leg.ctx->m_rPriority.m_networkDomain, "uc");
            std::snprintf(leg.ctx->m_rPriority.m_precedenceDomain, sizeof leg.ctx->m_rPriority.m_precedenceDomain,
                          "000000");
            leg.ctx->m_rPriority.m_priority = '6';
            sNniMsg<cUceSetup> setup;
            // An emergency call that came without Resource-Priority: the
            // engine is asked to generate one, and it is no PSAP call-back.
            setParam(*setup.msg, UCE_MSGPARAM_EXT3_NG911_CALL);
            setup.msg->m_setupOptionBits |= UCE_SETUP_BITS_EMERGENCY_CALL;
            setup.msg->m_ng911Data.m_generateResourcePriority = 1;
            sNniMsg<cUceRelease> rel;
            rel.msg->m_internalReleaseReason = c.releaseReason;
            // The release reason counts with its presence bit. It is set also when the reason is
            // 0, but then the RELEASE is not used.
            rel.msg->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            const std::string h =
                nniRequestHeaders(leg, c.method, c.releaseReason != 0 ? &rel.platform : &setup.platform);
            for (const std::string& line : c.lines)
                EXPECT_NE(h.find(line + "\r\n"), std::string::npos) << h;
            for (const std::string& text : c.absent)
                EXPECT_EQ(h.find(text), std::string::npos) << h;
            // A preemption reason takes the place of the Q.850 one. Two Reason lines would mean
            // that both builders had written theirs.
            EXPECT_LE(countOf(h, "Reason:"), 1) << h;
        });
    }
}

// A trunk's INVITE names the diversions of a redirected call; only a blind
// transfer from an endpoint that asserts the redirecting number instead, the
// endpoint's refusal, or a call without diversions goes without.
TEST(SipNNIApplCallTest, DiversionOfATrunkInvite)
{
    struct
    {
        const char* name;
        int numDiv;
        bool assertsRedirectingNumber;
        bool blindTransfer;
        uint16_t attributes;
        bool diversion;
    } const cases[] = {
        {"a redirected call", 1, false, false, 0, true},
        {"a redirected call from an asserting endpoint", 1, true, false, 0, true},
        {"a transfer from an endpoint that does not assert", 1, false, true, 0, true},
        {"a blind transfer from an asserting endpoint", 1, true, true, 0, false},
        {"the same with the number kept in the diversion", 1, true, true, CTX2_SEND_AUTH_NUMBER_IN_DIVERSION, true},
        {"an endpoint that takes no diversion", 1, false, false, CTX2_DO_NOT_SEND_DIVERSION, false},
        {"a call without diversions", 0, false, false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The diversion is left out when the endpoint asserts the redirecting number and the
            // call is a blind transfer. Either condition alone keeps the header, and so does the
            // mark that keeps the number in the diversion.
            leg.ctx->setSendAuthNumAsPai(c.assertsRedirectingNumber);
            leg.ctx->m_bits2 |= c.attributes;
            sNniMsg<cUceSetup> setup;
            if (c.blindTransfer)
            {
                // A blind transfer is recognised by the presence bit together with the type of the
                // second call; both are set for these rows.
                setParam(*setup.msg, UCE_MSGPARAM_EXT1_BT_IND);
                setup.msg->m_bt.m_ctSecondCallType = UCE_CT_SECOND_CALL_ONS_HANDOVER;
            }
            genOptHdr diversions;
            diversions.init();
            // The count decides, not the content: the first entry is filled in every row, and with
            // a count of 0 no header may be written from it.
            diversions.numDiv = c.numDiv;
            std::strcpy(diversions.div[0].user, "2002");
            std::strcpy(diversions.div[0].host, "10.0.0.2");
            std::strcpy(diversions.div[0].reason, "no-answer");
            diversions.div[0].counter = 1;
            cSipCtxApplRequest req = nniRequest(leg, "INVITE", &setup.platform);
            req.m_optHdr = &diversions;
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            std::string text;
            cMidDialogSendMsgData data;
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            const std::string line = "Diversion: <sip:2002@10.0.0.2>;reason=\"no-answer\";counter=1\r\n";
            EXPECT_EQ(data.m_headers.find(line) != std::string::npos, c.diversion) << data.m_headers;
            // With the count added to the search for the exact line, a second Diversion or one
            // with other content fails the case as well.
            EXPECT_EQ(countOf(data.m_headers, "Diversion:"), c.diversion ? 1 : 0) << data.m_headers;
        });
    }
}

// Responses built from the engine's ANSWER, MEDIAINFO or ADDRCOMPL carry
// the precedence of its record, else of the call; a routine call's, or a
// response built from no engine message, none. A RELEASE of cause 417
// names the priorities its record accepts.
TEST(SipNNIApplCallTest, ResponsesCarryThePrecedenceOfTheEngineMessageOrTheCall)
{
    const siptest::cPrecedenceSettings precedence;
    // Names which engine message the response is built from. kNone passes no message at all, and
    // this is what makes the response go without precedence although the call has one.
    enum eKind
    {
        kNone,
        kAnswer,
        kMediaInfo,
        kAddrCompl,
        kRefusal,
    };
    struct
    {
        const char* name;
        int code;
        const char* method;
        eKind kind;
        // '0' is the routine level and gives no header. The other rows use '4', which appears as
        // the last part of the value.
        char callPriority;
        const char* line;  // nullptr: no precedence header
    } const cases[] = {
        {"200 from the ANSWER", 200, "INVITE", kAnswer, '4', "Resource-Priority: uc-000000.4\r\n"},
        {"200 to UPDATE from the MEDIAINFO", 200, "UPDATE", kMediaInfo, '4', "Resource-Priority: uc-000000.4\r\n"},
        {"180 from the ADDRCOMPL", 180, "INVITE", kAddrCompl, '4', "Resource-Priority: uc-000000.4\r\n"},
        {"routine call", 200, "INVITE", kAnswer, '0', nullptr},
        {"no engine message", 200, "INVITE", kNone, '4', nullptr},
        {"417 from the RELEASE", 417, "INVITE", kRefusal, '4',
         "Accept-Resource-Priority: uc-000000.0, uc-000000.2\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            sipCmnControl.m_mllpFeature = true;
            std::snprintf(leg.ctx->m_rPriority.m_networkDomain, sizeof leg.ctx->m_rPriority.m_networkDomain, "uc");
            std::snprintf(leg.ctx->m_rPriority.m_precedenceDomain, sizeof leg.ctx->m_rPriority.m_precedenceDomain,
                          "000000");
            leg.ctx->m_rPriority.m_priority = c.callPriority;
            sNniMsg<cUceAnswer> answer;
            sNniMsg<cUceMediaInfo> info;
            sNniMsg<cUceAddrCompl> acm;
            sNniMsg<cUceRelease> rel;
            rel.msg->m_causeValue = 417;
            // The refusal needs both presence bits, for the cause 417 and for the precedence data.
            // The domain and the accepted priorities are then read from the message and not from
            // the call.
            rel.msg->m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_PRECEDENCE;
            std::strcpy(rel.msg->m_precedenceData.m_networkDomain, "uc");
            rel.msg->m_precedenceData.m_precedenceLevel = 4;
            // Two accepted levels of the same namespace become one header with a comma between
            // them: "uc-000000.0, uc-000000.2".
            siptest::setAccepted(rel.msg->m_acceptedPriorities, {{"uc", '0'}, {"uc", '2'}});
            const VytComMsg_t* msg = c.kind == kAnswer      ? &answer.platform
                                     : c.kind == kMediaInfo ? &info.platform
                                     : c.kind == kAddrCompl ? &acm.platform
                                     : c.kind == kRefusal   ? &rel.platform
                                                            : nullptr;
            const std::string h = nniResponseHeaders(leg, c.code, c.method, msg);
            // Without an expected line the whole word is searched without its colon. This also
            // excludes the Accept form, which contains the same words.
            if (c.line == nullptr)
                EXPECT_EQ(h.find("Resource-Priority"), std::string::npos) << h;
            else
                EXPECT_NE(h.find(c.line), std::string::npos) << h;
        });
    }
}

TEST(SipNNIApplCallTest, AlternativeContactOfTheEngineMessages)
{
    enum eKind
    {
        kSetup,
        kAnswer,
        kMediaInfo,
        kRelease,
    };
    struct
    {
        const char* name;
        eKind kind;
        // Means something else for each kind: the presence bit for SETUP and ANSWER, a flag inside
        // the MEDIAINFO, and the passed-through 302 as reason for the RELEASE. In each case it is
        // what makes the contact count.
        bool present;
        bool focus;
        bool focusBefore;
        const char* contact;  // expected alternative contact ("" none)
        bool focusAfter;
        // True for the RELEASE of a 302 alone: there the contact is what the caller is redirected
        // to and goes into the Contact header of the response.
        bool contactLine;     // the response names it in a Contact header
    } const cases[] = {
        {"SETUP with a focus contact", kSetup, true, true, false, "conf77", true, false},
        {"SETUP without the element clears nothing", kSetup, false, true, true, "", true, false},
        {"ANSWER with a contact", kAnswer, true, true, false, "conf78", true, false},
        {"MEDIAINFO with a plain contact clears the focus", kMediaInfo, true, false, true, "alt79", false, false},
        {"RELEASE of a passed-through 302", kRelease, true, false, true, "redirected80", true, true},
        {"RELEASE of another reason", kRelease, false, false, false, "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->m_bits.m_isFocus = c.focusBefore ? 1 : 0;
            sNniMsg<cUceSetup> setup;
            sNniMsg<cUceAnswer> answer;
            sNniMsg<cUceMediaInfo> info;
            sNniMsg<cUceRelease> rel;
            const VytComMsg_t* msg = nullptr;
            // A different text for each kind, so a contact found in the result can be traced to
            // the message it came from.
            const std::string text = c.kind == kSetup    ? "conf77"
                                     : c.kind == kAnswer ? "conf78"
                                     : c.kind == kMediaInfo ? "alt79"
                                                            : "redirected80";
            switch (c.kind)
            {
            case kSetup:
                if (c.present)
                    setParam(*setup.msg, UCE_MSGPARAM_EXT2_FOCUS);
                // Focus flag and contact text are filled even when the presence bit is missing.
                // The second row shows that they are then ignored and that the focus state from
                // before stays.
                setup.msg->m_isFocus = 1;
                setup.msg->m_external_conference = c.focus ? 1 : 0;
                std::strcpy(setup.msg->m_focusContact, text.c_str());
                msg = &setup.platform;
                break;
            case kAnswer:
                if (c.present)
                    setParam(*answer.msg, UCE_MSGPARAM_EXT2_FOCUS);
                answer.msg->m_isFocus = 1;
                std::strcpy(answer.msg->m_focusContact, text.c_str());
                msg = &answer.platform;
                break;
            case kMediaInfo:
                setParam(*info.msg, UCE_MSGPARAM_EXT2_FOCUS);
                info.msg->m_altContactPresent = c.present ? 1 : 0;
                info.msg->m_altContactIsFocus = c.focus ? 1 : 0;
                std::strcpy(info.msg->m_altContact, text.c_str());
                msg = &info.platform;
                break;
            case kRelease:
                // The parameter is marked present in both RELEASE rows. What separates them is the
                // reason: the contact is used just for the passed-through 302.
                setParam(*rel.msg, UCE_MSGPARAM_EXT2_REROUTE_CONTACT);
                rel.msg->m_internalReleaseReason =
                    c.present ? UCE_RELEASE_REASON_302_PASSED_THROUGH : UCE_RELEASE_REASON_NONE;
                rel.msg->m_rerouteContactFlag = 1;
                std::strcpy(rel.msg->m_rerouteContact, text.c_str());
                msg = &rel.platform;
                break;
            }
            cMidDialogSendMsgData data;
            // An UPDATE serves for all kinds, because the alternative contact is taken over from
            // the engine message whatever request carries it.
            nniRequestHeaders(leg, "UPDATE", msg, &data);
            EXPECT_EQ(data.m_altContact, c.contact);
            EXPECT_EQ(leg.ctx->m_bits.m_isFocus != 0, c.focusAfter);
            if (*c.contact != '\0')
            {
                // The contact also has to reach the dialog's local target, since later requests of
                // the dialog take their Contact from there.
                EXPECT_NE(leg.dialog->getLocalTargetUri().find(c.contact), std::string::npos)
                    << leg.dialog->getLocalTargetUri();
            }
            // Builds a 302 from the same message on the same leg, after the request has stored the
            // contact. For the other kinds the response must still name no Contact.
            const std::string h = nniResponseHeaders(leg, 302, "INVITE", msg);
            EXPECT_EQ(h.find("Contact: <") != std::string::npos && h.find(c.contact) != std::string::npos,
                      c.contactLine)
                << h;
        });
    }
}

TEST(SipNNIApplCallTest, MediaRequestKeepsTheRecordingMarksOfTheEngine)
{
    struct
    {
        const char* name;
        // The two marks exclude each other in effect. With both set, the transfer to a new
        // participant is taken and the mark for recording after retargeting stays off.
        uint64_t flags;
        uint8_t recordAware;
        bool participant;
        bool afterRetargeting;
    } const cases[] = {
        {"transfer to a new participant of a recorded call", MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT, 1, true,
         false},
        {"both marks: the participant wins", MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT |
                                                 MWCI_FLAG_RECORDING_AFTER_RETARGETING,
         1, true, false},
        {"recording after retargeting of a record-aware call", MWCI_FLAG_RECORDING_AFTER_RETARGETING, 1, false, true},
        {"retargeting of a call that is not record-aware", MWCI_FLAG_RECORDING_AFTER_RETARGETING, 0, false, false},
        {"no mark", 0, 1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The retargeting mark counts for a record-aware call alone. The fourth row has the
            // mark but a value of 0 here and expects nothing.
            leg.ctx->m_recordAware = c.recordAware;
            sNniMsg<cUceMultiWayCallInfo> m;
            m.msg->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
            m.msg->m_info.m_mwciFlags1 = c.flags;
            // The number shown for the new participant becomes the name of the transfer target and
            // the user of its "sip:" address. In the rows without a participant it is present too
            // and must not create a target.
            m.msg->m_info.m_displayInfo.m_numberPresent = 1;
            m.msg->m_info.m_displayInfo.m_numInfo.m_number.setDn("4930555");
            cSipCtxApplRequest req = nniRequest(leg, "INVITE", &m.platform);
            cSipEvent ev = nniEvent(208, &req);
            EXPECT_EQ(leg.appl->postProcessUCEMWCI(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, "INVITE");
            EXPECT_EQ(leg.dialog->hasTransferTarget(), c.participant);
            if (c.participant)
            {
                EXPECT_EQ(leg.dialog->getTransferTargetName(), "4930555");
                EXPECT_EQ(leg.dialog->getTransferTargetAddr().rfind("sip:", 0), 0U)
                    << leg.dialog->getTransferTargetAddr();
                // rfind with position 0 tests the beginning: the address starts with
                // "sip:4930555". Its host is not fixed here.
                EXPECT_EQ(leg.dialog->getTransferTargetAddr().rfind("sip:4930555", 0), 0U)
                    << leg.dialog->getTransferTargetAddr();
                // An id has to exist for the participant, but its value is not predicted.
                EXPECT_FALSE(leg.dialog->getTransferTargetId().empty());
            }
            EXPECT_EQ(leg.ctx->m_bits.m_recordingAfterRetargeting != 0, c.afterRetargeting);
        });
    }
}

TEST(SipNNIApplCallTest, CallTypeAndIdentityGoWithTheirRequests)
{
    struct
    {
        const char* name;
        int32_t kind;
        int32_t speType;
        const char* peerCallType;
        const char* method;
        const char* line;
    } const cases[] = {
        {"security indication: the UPDATE says the call is secure", UCE_MWCI_SPE, 1, "", "UPDATE",
         "X-Brandel-Call-Type: ST-secure"},
        {"media request: the peer's call type comes back", UCE_MWCI_MEDIA_INFO_REQ, 0, "ct_active", "INVITE",
         "X-Brandel-Call-Type: ct_active"},
        {"display update: the new identity", UCE_MWCI_DISPLAY_UPDATE, 0, "", "UPDATE", "P-Asserted-Identity:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->setApplKind(SIP_APPL_NETELEM);
            // Full privacy: the endpoint takes the identity of the party.
            leg.ctx->m_epPrivacySupport = 1;
            leg.ctx->m_bits.m_updateMethodSupported = 1;
            leg.ctx->m_bits.m_xlaAttrSendDisplayUpdate = 1;
            // The call type the peer sent earlier. The media request has to return it to the peer,
            // while the security indication writes its own.
            std::snprintf(leg.ctx->m_callTypeText, sizeof leg.ctx->m_callTypeText, "%s", c.peerCallType);
            sNniMsg<cUceMultiWayCallInfo> m;
            m.msg->m_info.m_multiWayCallInfoType = c.kind;
            // Type and secure flag are set for each kind. Just the security indication reads them
            // as the reason for "ST-secure".
            m.msg->m_info.m_mwciSpeData.m_spe.m_speType = c.speType;
            m.msg->m_info.m_mwciSpeData.m_spe.m_secure = 1;
            m.msg->m_info.m_displayInfo.m_numberPresent = 1;
            m.msg->m_info.m_displayInfo.m_numInfo.m_number.setDn("4930555");
            setParam(m.msg->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            cSipCtxApplRequest req = nniRequest(leg, c.method, &m.platform);
            cSipEvent ev = nniEvent(208, &req);
            EXPECT_EQ(leg.appl->postProcessUCEMWCI(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, c.method);
            EXPECT_NE(gNniSent[0].headers.find(c.line), std::string::npos) << gNniSent[0].headers;
            // At most one line, so the returned call type of the peer and one written by the trunk
            // cannot both appear. The display update has none.
            EXPECT_LE(countOf(gNniSent[0].headers, "X-Brandel-Call-Type:"), 1) << gNniSent[0].headers;
        });
    }
}

// The display update and the other requests of a multi-way call
// information go to the host and port of the dialog's remote target.
TEST(SipNNIApplCallTest, MultiWayRequestsGoToTheRemoteTarget)
{
    struct
    {
        const char* name;
        int32_t kind;
        const char* method;
        std::string target;
        // The third target has 130 characters of user part, which puts the host behind the first
        // 128 characters. Host and port then stay empty, the same rule as for the CANCEL.
        std::string host;
        uint16_t port;
    } const cases[] = {
        {"display update", UCE_MWCI_DISPLAY_UPDATE, "UPDATE", "<sip:+4930@gw.example:5070>", "gw.example", 5070},
        {"media request", UCE_MWCI_MEDIA_INFO_REQ, "INVITE", "<sip:+4930@gw.example:5070>", "gw.example", 5070},
        {"media request to a host beyond the first 128 characters", UCE_MWCI_MEDIA_INFO_REQ, "INVITE",
         "<sip:" + std::string(130, 'u') + "@gw.example>", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            leg.ctx->setApplKind(SIP_APPL_NETELEM);
            // Needed for the display update, which is refused without these three values; the
            // media request runs with them just the same.
            leg.ctx->m_epPrivacySupport = 1;
            leg.ctx->m_bits.m_updateMethodSupported = 1;
            leg.ctx->m_bits.m_xlaAttrSendDisplayUpdate = 1;
            ASSERT_TRUE(leg.dialog->setRemoteTarget(c.target));
            sNniMsg<cUceMultiWayCallInfo> m;
            m.msg->m_info.m_multiWayCallInfoType = c.kind;
            cSipCtxApplRequest req = nniRequest(leg, c.method, &m.platform);
            cSipEvent ev = nniEvent(208, &req);
            EXPECT_EQ(leg.appl->postProcessUCEMWCI(ev), 0);
            ASSERT_EQ(gNniSent.size(), 1U);
            EXPECT_EQ(gNniSent[0].code, c.method);
            EXPECT_EQ(gNniSent[0].host, c.host);
            EXPECT_EQ(gNniSent[0].port, c.port);
        });
    }
}

TEST(SipNNIApplCallTest, SecurityOfThePeersCallTypeReachesTheEngine)
{
    struct
    {
        const char* name;
        const char* header;
        bool secure;
    } const cases[] = {
        {"secure call type", "X-Brandel-Call-Type: st-secure\r\n", true},
        {"insecure call type", "X-Brandel-Call-Type: st-insecure\r\n", false},
        {"no call type", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            XLA::XlaEpInfoReplyMsg ep;
            int rc = -1;
            std::unique_ptr<cSip> msg;
            auto setup = trunkSetup(leg, trunkInvite("sip:4711@gw.example", "<sip:4711@gw.example>", c.header), ep,
                                    rc, msg);
            // The same check is made for both directions of a set-up: first on the SETUP made from
            // the peer's INVITE, then on the ANSWER made from its 200. Only "st-secure" sets the
            // bit; "st-insecure" and no header at all look the same to the engine.
            EXPECT_EQ((setup->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.secure);
            // The answer of the peer: the same word of the ANSWER.
            auto answerMsg = uceParsed("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKa\r\n"
                                       "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: trunk-call\r\n"
                                       "CSeq: 1 INVITE\r\n" + std::string(c.header) + "Content-Length: 0\r\n\r\n");
            cUceAnswer answer;
            // The answer goes through the trunk's own hook and not through the context, so the bit
            // that is checked was set by the trunk.
            EXPECT_EQ(leg.appl->buildUceAnswerMsg(answer, answerMsg.get()), 0);
            EXPECT_EQ((answer.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.secure);
        });
    }
}

TEST(SipNNIApplCallTest, HandOffNotifyAndRecordingAckCarryTheirBodies)
{
    struct
    {
        const char* name;
        const char* method;
        // A hand-off lets the NOTIFY carry the body that came with the request. The other rows
        // have the same body text in the record and must not send it.
        bool handoff;
        bool recording;
        int32_t uaType;
        std::vector<std::string> lines;
        const char* bodyPart;  // "" no body
    } const cases[] = {
        {"NOTIFY of a hand-off: the body it passes on", "NOTIFY", true, false, UA_SERVER, {}, "dialog-info passed"},
        {"ACK of a recorded call on the side that was called", "ACK", false, true, UA_SERVER,
         {"Require: siprec", "Content-Disposition: recording-session", "rs-metadata"}, "recording"},
        {"ACK of a recorded call on the calling side: no metadata", "ACK", false, true, UA_CLIENT, {}, ""},
        {"ACK of a call not recorded", "ACK", false, false, UA_SERVER, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg(
            [&](sNniLeg& leg) {
                leg.ctx->m_bits.m_transferHandoff = c.handoff ? 1 : 0;
                // A recorded call adds its metadata to the ACK, but on the side that was called
                // alone. The third row has the same mark on a leg this side placed and expects an
                // empty body.
                leg.ctx->m_recordingSessionNeeded = c.recording ? 1 : 0;
                cSipCtxApplRequest req = nniRequest(leg, c.method, nullptr);
                req.m_transitBody = "dialog-info passed";
                cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
                std::string text;
                cMidDialogSendMsgData data;
                leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
                // A null text means no body. It is tested before the string is made, so the rows
                // without one compare an empty string.
                const std::string body =
                    data.m_body.m_text != nullptr ? std::string(data.m_body.m_text, data.m_body.m_length) : "";
                for (const std::string& line : c.lines)
                    EXPECT_NE(data.m_headers.find(line), std::string::npos) << data.m_headers;
                if (*c.bodyPart == '\0')
                    EXPECT_TRUE(body.empty()) << body;
                else
                    EXPECT_NE(body.find(c.bodyPart), std::string::npos) << body;
            },
            c.uaType);
    }
}

// The recording metadata of a call retrieved after hold goes on an ACK
// that carries no SDP state; an ACK that is to carry the answer gets none,
// also while the call holds no description to render for it.
TEST(SipNNIApplCallTest, RecordingAckWithSdpStateCarriesNoMetadata)
{
    const std::string sdp = "v=0\r\no=gw 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                            "m=audio 4000 RTP/AVP 0\r\n";
    struct
    {
        const char* name;
        uint8_t flags;
        bool engineSdp;
        // The flag decides, not the presence of a body: in the second row the ACK should have
        // carried an answer but had none to render, and it goes out with neither SDP nor metadata.
        bool metadata;
        const char* bodyPart;  // "" no body
    } const cases[] = {
        {"no SDP state", 0, false, true, "recording"},
        {"SDP state, the call's description empty", cSipCtxApplRequest::FLAG_SDP_BODY, false, false, ""},
        {"SDP state with the description", cSipCtxApplRequest::FLAG_SDP_BODY, true, false, "m=audio 4000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            cSdpNegotiator description;
            description.clear();
            ASSERT_EQ(description.sdpParse(sdp.c_str(), 0), 0);
            // The same description is stored on the engine's side or on the network's side. In the
            // second case the call has an SDP record without anything the trunk could send, which
            // is not the same as a call without record.
            if (c.engineSdp)
                leg.ctx->sipUpdateUceSideSdp(&description);
            else
                leg.ctx->sipUpdateNetworkSideSdp(&description);
            // State 2 is that of a far-end offer waiting for its answer, the situation in which an
            // ACK carries the SDP answer.
            leg.ctx->m_bits.m_offerAnswerState = 2;
            leg.ctx->m_recordingSessionNeeded = 1;
            cSipCtxApplRequest req = nniRequest(leg, "ACK", nullptr);
            req.m_flags = c.flags;
            cSipEvent ev = nniEvent(cSipEvent::eSendRequest, &req);
            std::string text;
            cMidDialogSendMsgData data;
            leg.appl->sipBuildMethod(ev, text, data, leg.dialog, nullptr);
            const std::string body =
                data.m_body.m_text != nullptr ? std::string(data.m_body.m_text, data.m_body.m_length) : "";
            // The header and the Require line go with the metadata. An ACK that announced a
            // recording session without the body would promise something the peer cannot find.
            EXPECT_EQ(data.m_headers.find("rs-metadata") != std::string::npos, c.metadata) << data.m_headers;
            EXPECT_EQ(data.m_headers.find("Require: siprec") != std::string::npos, c.metadata) << data.m_headers;
            if (*c.bodyPart == '\0')
                EXPECT_TRUE(body.empty()) << body;
            else
                EXPECT_NE(body.find(c.bodyPart), std::string::npos) << body;
        });
    }
}

TEST(SipNNIApplCallTest, MultiWayCallInformationOfAnEmergencyNodeGetsTheFromDisplay)
{
    // The same message is built in two emergency modes. The From display is added in the ESRP mode
    // alone and comes on top of the asserted display that a private network gives.
    for (const int mode : {static_cast<int>(E911_ESRP_1), static_cast<int>(E911_ENTERPRISE)})
    {
        SCOPED_TRACE(mode);
        withNniLeg([&](sNniLeg& leg) {
            sipCmnControl.setE911Mode(mode);
            leg.appl->m_bits.m_sipPrivateNetwork = 1;
            auto msg = uceRequest("UPDATE", "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n");
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
            EXPECT_EQ(leg.appl->buildUceMultiWayCallInfoMsg(*reinterpret_cast<cUceBaseMsg*>(mwci.get()), msg.get()),
                      0);
            const bool esrp = mode == E911_ESRP_1;
            EXPECT_EQ(hasParam(mwci->m_info, UCE_MSGPARAM_FROM_DISPLAY_INFO), esrp);
        });
    }
}

// A RELEASE formed for a trunk leg gets the trunk's own part (the asserted
// display of a private network) and the call's JSON data when the leg's
// dialog is with a contact that takes JSON data, and the call notes that a
// RELEASE went to the engine.
TEST(SipNNIApplCallTest, ReleaseOfATrunkLegCarriesTheTrunksPartAndTheJsonData)
{
    struct
    {
        const char* name;
        bool privateNetwork;
        // The data are put on the call only when the row names some. Both the data and a contact
        // that takes them are needed: in the last row the call has them, but the RELEASE stays
        // without.
        const char* json;  // "" none
        bool jsonContact;  // the dialog's contact takes JSON data
        const char* carried;
        bool display;
    } const cases[] = {
        {"private network with JSON", true, "{\"call\":1}", true, "{\"call\":1}", true},
        {"public trunk without JSON", false, "", true, "", false},
        {"JSON, contact takes none", true, "{\"call\":1}", false, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withNniLeg([&](sNniLeg& leg) {
            // The builder reaches the trunk's part through the context's application. If the
            // context named another one, the display would be missing for a reason this test is
            // not about.
            ASSERT_EQ(leg.ctx->getSipAppl(), leg.appl);
            leg.appl->m_bits.m_sipPrivateNetwork = c.privateNetwork ? 1 : 0;
            if (*c.json != '\0')
                leg.ctx->setJSONInCtxOptInfo(c.json);
            // Cleared first, so that the 1 read at the end was written by this RELEASE.
            leg.ctx->m_uceReleaseSent = 0;
            auto msg = uceResponse(486, "Busy Here", "P-Asserted-Identity: <sip:+4930111@gw.example>\r\n");
            auto rel = std::make_unique<cUceRelease>();
            // The release ends the leg's active dialog.
            leg.dialog->setFlag(DLG_MORVEL_SUPPORT, c.jsonContact);
            // Formed by the context and not by the trunk directly: the common part, the trunk's
            // display and the JSON item all come together here. The message is the 486 of the
            // peer, from which the asserted identity is taken.
            leg.ctx->sipFormUceRelMsg(msg.get(), *rel, 486, 2, nullptr, 0, 0, 16, nullptr);
            EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), c.display);
            if (c.display)
            {
                EXPECT_STREQ(rel->m_displayInfo.cisNumInfo.displayNumber.m_dn, "4930111");
            }
            std::string json;
            // Reading an item that is not there leaves the string empty, which is what the rows
            // without JSON compare with.
            rel->m_pduInfo.readData(json, cUcePduInfo::eTLV_JSON_OBJECT);
            EXPECT_EQ(json, c.carried);
            EXPECT_EQ(leg.ctx->m_uceReleaseSent, 1);
        });
    }
}
