// Redirection contacts of 3xx responses on parsed responses: acceptable
// targets and loop detection, the reroute list, the embedded headers in the
// RELEASE and the 301 registration (the test process is the provisioning
// alias "XdmSipAlias", which receives the register request).
#include "OpRtt.h"
#include "UcePduInfo.h"
#include "UceRelease.h"
#include "XdmCrc32.h"
#include "XdmRegisterContact.h"
#include "commonHeaderDefs.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipControl.h"
#include "sipDASyncData.h"
#include "sipQMessage.h"
#include "sipRegisterRequest.h"
#include "sipTestProcess.h"
#include "sipTrace.h"
#include "sipXdmInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string OWN = "192.0.2.10";

// A response of the INVITE to sip:bob@10.0.0.2 with the given header lines.
std::unique_ptr<cSip> response(int code, const std::string& headers)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    auto s = std::make_unique<cSip>();
    static std::vector<std::string> texts;  // parsed texts stay alive with their message
    texts.push_back("SIP/2.0 " + std::to_string(code) + " Moved\r\n"
                    "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK1\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: c301\r\n"
                    "CSeq: 7 INVITE\r\n" +
                    headers + "Content-Length: 0\r\n\r\n");
    std::string& t = texts.back();
    EXPECT_EQ(s->parse(t.data(), static_cast<int>(t.size())), 0);
    return s;
}

std::string contacts(const std::vector<std::string>& uris)
{
    std::string out;
    for (const std::string& u : uris)
        out += "Contact: <" + u + ">\r\n";
    return out;
}

// Records the contacts that the application is asked to add to the RELEASE.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    int buildUceRelContactListMsg(cSip*, cSipRerouteContactList* list, SIP_URL* url, int index) override
    {
        added.push_back(url->user + "/" + std::to_string(index) + "/" + list->m_entries[index].m_e164.m_digits);
        return 0;
    }
    std::vector<std::string> added;
};

class SipRedirectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sipproc::registerAs("XdmSipAlias", "sipredirect-"); }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.setVirtualAddresses(OWN.c_str(), "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
        sipCmnControl.setOwnAddresses(OWN.c_str(), "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
        std::strcpy(m_ctx.m_reqUri, "sip:bob@10.0.0.2");
        m_ctx.setEpId(77);
        m_appl.setCallContext(&m_ctx);
        m_ctx.setSipAppl(&m_appl);
        m_dialog.setRouteHost("10.0.0.2", 8);
        m_ctx.setApplicationDialog(&m_dialog);
    }
    void TearDown() override
    {
        m_ctx.setApplicationDialog(nullptr);
        m_ctx.setSipAppl(nullptr);
        sipCmnControl = *m_saved;
    }

    static bool receive(XdmRegisterContactRequest_t& req)
    {
        int32_t type = 0;
        std::vector<uint8_t> bytes;
        if (!sipproc::receive(type, bytes) || type != 0x1000683)
            return false;
        int remaining = static_cast<int>(bytes.size());
        return req.decode(bytes.data(), remaining) > 0;
    }
    static sSipMsgAddr from(const char* addr)
    {
        sSipMsgAddr a{};
        a.m_addr.setIPAddress(addr);
        a.m_port = 5060;
        return a;
    }

    std::unique_ptr<cSipCmnControl> m_saved;
    cSipContext m_ctx;
    cRecordingAppl m_appl;
    cSipDialogBase m_dialog;
};

// The validity of each Contact in turn.
std::vector<bool> validity(cSip& sip, cSipContext& ctx, int& loops)
{
    std::vector<bool> out;
    sip.parseContact();
    sip.contact_iter_begin();
    for (int i = 0; sip.contact_iter_not_done(); ++i)
    {
        bool own = false;
        out.push_back(isValidRedirectionContactHeader(&sip, &ctx, i, own, loops));
    }
    return out;
}
} // namespace

TEST_F(SipRedirectTest, AcceptableContactsAndLoopDetection)
{
    const std::string u64(64, 'a');
    struct
    {
        std::vector<std::string> uris;
        std::vector<bool> valid;
        int loops;
    } const cases[] = {
        // The request URI itself as the only Contact: accepted, counted.
        {{"sip:bob@10.0.0.2"}, {true}, 1},
        // A missing port counts as 5060 on both sides; second place refused.
        {{"sip:carol@10.0.0.3", "sip:bob@10.0.0.2:5060"}, {true, false}, 0},
        {{"sip:bob@10.0.0.2:5070"}, {true}, 0},
        {{"sip:" + u64 + "@10.0.0.3", "sip:" + u64 + "a@10.0.0.3", "sip:10.0.0.3"}, {true, false, false}, 0},
        // The same user at this system is a loop too.
        {{"sip:dave@10.0.0.4", "sip:bob@" + OWN + ":5080", "sip:erin@" + OWN}, {true, false, true}, 0},
    };
    for (const auto& c : cases)
    {
        auto sip = response(302, contacts(c.uris));
        int loops = 0;
        EXPECT_EQ(validity(*sip, m_ctx, loops), c.valid) << c.uris.front();
        EXPECT_EQ(loops, c.loops) << c.uris.front();
    }
}

TEST_F(SipRedirectTest, RerouteListEntries)
{
    auto sip = response(302, contacts({"sip:bob@10.0.0.2", "sip:+4930123@" + OWN, "sip:+1(555)-12%20@" + OWN,
                                       "sip:alias7@10.0.0.7:5070;dtg=" + std::string(49, 'd'),
                                       "sip:alias8@10.0.0.8;dtg=" + std::string(50, 'd'), "sip:sixth@10.0.0.9"}));
    cSipRerouteContactList list;
    list.buildRerouteContactList(sip.get(), &m_ctx);
    EXPECT_EQ(list.m_loopCount, 1);
    // Six Contacts: the sixth is never looked at.
    ASSERT_EQ(list.m_count, 5);
    const sSipRerouteContact* e = list.m_entries;
    EXPECT_EQ(e[0].m_kind, SIP_REROUTE_ALIAS);
    EXPECT_STREQ(e[0].m_alias, "bob");
    EXPECT_EQ(e[0].m_port, 5060);
    EXPECT_EQ(e[0].m_retranslationNeeded, 0);
    // At this system: an E.164 user becomes a number the application adds.
    EXPECT_EQ(e[1].m_kind, SIP_REROUTE_E164);
    EXPECT_STREQ(e[1].m_e164.m_digits, "+4930123");
    EXPECT_EQ(e[1].m_retranslationNeeded, 1);
    EXPECT_EQ(m_appl.added, (std::vector<std::string>{"+4930123/1/+4930123"}));
    // An (escaped) blank makes it no E.164 number.
    EXPECT_EQ(e[2].m_kind, SIP_REROUTE_ALIAS);
    EXPECT_EQ(e[2].m_retranslationNeeded, 1);
    EXPECT_STREQ(e[2].m_host, OWN.c_str());
    // DTG parameters of 49 characters kept, of 50 dropped.
    EXPECT_EQ(e[3].m_flags & SIP_REROUTE_HAS_DTG, SIP_REROUTE_HAS_DTG);
    EXPECT_EQ(std::strlen(e[3].m_dtgParam), 49u);
    EXPECT_EQ(e[3].m_port, 5070);
    EXPECT_EQ(e[4].m_flags & SIP_REROUTE_HAS_DTG, 0u);
    EXPECT_STREQ(e[4].m_dtgParam, "");
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(e[i].m_flags & SIP_REROUTE_HAS_OTHER_PARAMS, 0u);

    cSipRerouteContactList untouched;
    untouched.buildRerouteContactList(nullptr, &m_ctx);
    EXPECT_EQ(untouched.m_count, 0);
}

TEST_F(SipRedirectTest, OtherParametersOfEachEntryAreItsOwn)
{
    auto sip = response(302, contacts({"sip:a@10.0.0.5;rn=4930;npdi;foo=1", "sip:b@10.0.0.6;bar=2",
                                       "sip:c@10.0.0.7;x=" + std::string(60, 'x')}));
    cSipRerouteContactList list;
    list.buildRerouteContactList(sip.get(), &m_ctx);
    ASSERT_EQ(list.m_count, 3);
    // The first Contact's number portability goes with every entry.
    EXPECT_STREQ(list.m_entries[0].m_otherParams, "foo=1;rn=4930;npdi");
    EXPECT_STREQ(list.m_entries[1].m_otherParams, "bar=2;rn=4930;npdi");
    EXPECT_STREQ(list.m_entries[2].m_otherParams, "##");

    // A contact without other parameters passes an empty text on, still
    // marked present; "##" stands only for a text too long for the entry.
    auto plain = response(302, contacts({"sip:d@10.0.0.8"}));
    cSipRerouteContactList bare;
    bare.buildRerouteContactList(plain.get(), &m_ctx);
    ASSERT_EQ(bare.m_count, 1);
    EXPECT_STREQ(bare.m_entries[0].m_otherParams, "");
    EXPECT_NE(bare.m_entries[0].m_flags & SIP_REROUTE_HAS_OTHER_PARAMS, 0u);
}

TEST_F(SipRedirectTest, EmbeddedHeadersWithAValidIdentityReachTheRelease)
{
    const std::string pai = "?P-Asserted-Identity=%3Csip:100%40example.com%3E";
    auto sip = response(302, contacts({"sip:a@10.0.0.5", "sip:b@10.0.0.6?Subject=hi",
                                       "sip:c@10.0.0.7" + pai, "sip:d@10.0.0.8" + pai + "%0D%0A%0D%0AX-Evil=1"}));
    cUceRelease rel;
    processRedirectionEmbeddedHeaders(sip.get(), &m_ctx, rel);
    const uint8_t* group = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(rel.m_pduInfo.getPduItem(28, &group, &length), PDU_OK);
    uint32_t count = 0;
    ASSERT_TRUE(cUcePduInfo::isItemListValid(group + cUcePduInfo::kHeaderSize, length - cUcePduInfo::kHeaderSize,
                                             &count));
    // Only the third acceptable contact (n = 2): item 31. The one with an
    // empty line smuggled in is not passed on.
    EXPECT_EQ(count, 1u);
    uint16_t type = 0;
    const uint8_t* text = nullptr;
    uint32_t textLength = 0;
    ASSERT_EQ(cUcePduInfo::getTLV(group + cUcePduInfo::kHeaderSize, length - cUcePduInfo::kHeaderSize, 31, &type,
                                  &textLength, &text),
              PDU_OK);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(text)).find("P-Asserted-Identity:<sip:100@example.com>"),
              std::string::npos);
    EXPECT_NE(rel.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_REDIRECTION_TAG, 0u);

    // No embedded identity at all: nothing added.
    auto plain = response(302, contacts({"sip:a@10.0.0.5"}));
    cUceRelease none;
    processRedirectionEmbeddedHeaders(plain.get(), &m_ctx, none);
    EXPECT_FALSE(none.m_pduInfo.hasDataType(28));
}

// A 3xx without any Contact is refused as one without input: its trace
// says so (before, it named an empty PDU instead).
TEST_F(SipRedirectTest, EmbeddedHeadersOfAResponseWithoutContactAreRefusedAsMissingInput)
{
    auto readTrace = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    auto sip = response(302, "");
    cUceRelease rel;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const std::size_t from = readTrace().size();
    processRedirectionEmbeddedHeaders(sip.get(), &m_ctx, rel);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = readTrace().substr(from);
    EXPECT_NE(lines.find("processRedirectionEmbeddedHeaders: Input pointers to Ctx and sipObj are invalid (NULL)."),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("innerPduLen = 0"), std::string::npos) << lines;
    EXPECT_FALSE(rel.m_pduInfo.hasDataType(28));
}

// A 301 of a call without its dialog has no connection to register the
// contacts with, nor a next hop to check the sender against: it is traced
// as such.
TEST_F(SipRedirectTest, MovedPermanentlyWithoutDialogTracesTheUnknownConnection)
{
    auto readTrace = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    auto sip = response(301, "Contact: <sip:bob@10.0.0.9>\r\n");
    m_ctx.setApplicationDialog(nullptr);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const std::size_t from = readTrace().size();
    const sSipMsgAddr real = SipRedirectTest::from("10.0.0.2");
    sipHandleContactHeaderIn301(&m_ctx, sip.get(), &real);
    OpRttSetFacilityMask(sipTraceId(), 0);
    m_ctx.setApplicationDialog(&m_dialog);
    const std::string lines = readTrace().substr(from);
    EXPECT_NE(lines.find("Failed to get dialog from context - connection handle unknown"), std::string::npos)
        << lines;
}

TEST_F(SipRedirectTest, MovedPermanentlyRegistersTheContacts)
{
    auto sip = response(301, "Contact: <sips:bob@10.0.0.9>\r\nContact: <sip:bob@10.0.0.10:5070;transport=tcp>;expires=60;q=0.7\r\n"
                             "Contact: <sip:bob@10.0.0.11>\r\n");
    // A 301 from anyone but the INVITE's next hop changes nothing.
    const sSipMsgAddr forged = from("10.9.9.9");
    sipHandleContactHeaderIn301(&m_ctx, sip.get(), &forged);
    sipHandleContactHeaderIn301(&m_ctx, sip.get(), nullptr);
    const sSipMsgAddr real = from("10.0.0.2");
    sipHandleContactHeaderIn301(&m_ctx, sip.get(), &real);

    XdmRegisterContactRequest_t req;
    ASSERT_TRUE(receive(req));
    EXPECT_EQ(req.m_endpointId, 77);
    // The serving process by its instance key, not by its node.
    EXPECT_EQ(req.m_clusterNodeId, gUagateKey);
    EXPECT_STREQ(req.m_addressOfRecord, "alice@10.0.0.1");
    EXPECT_STREQ(req.m_callId, "c301");
    EXPECT_EQ(req.m_cSeq, 7);
    // Two contact slots: the first two are registered.
    ASSERT_EQ(req.m_count, 2);
    EXPECT_STREQ(req.m_contacts[0].m_host, "10.0.0.9");
    EXPECT_EQ(req.m_contacts[0].m_port, 5061);
    EXPECT_EQ(req.m_contacts[0].m_transportType, 4);
    EXPECT_EQ(req.m_contacts[0].m_timeToLive, 3600);
    EXPECT_STREQ(req.m_contacts[0].m_contactUri, "sips:bob@10.0.0.9");
    EXPECT_EQ(req.m_contacts[1].m_port, 5070);
    EXPECT_EQ(req.m_contacts[1].m_transportType, 2);
    EXPECT_EQ(req.m_contacts[1].m_timeToLive, 60);
    EXPECT_EQ(req.m_contacts[1].m_connectionId, -1);
    // Priority 0 for every contact of a 301, also for one with a q.
    EXPECT_FLOAT_EQ(req.m_contacts[0].m_priority, 0.0F);
    EXPECT_FLOAT_EQ(req.m_contacts[1].m_priority, 0.0F);
}

// A REGISTER's request: the process by its instance key, the Call-ID's
// checksum, the waiting context, the digest credentials, and per contact
// its q, granted expires (bounded), +sip.instance and connection.
TEST_F(SipRedirectTest, RegisterRequestCarriesTheRegistrationsFields)
{
    auto sip = std::make_unique<cSip>();
    std::string text = "REGISTER sip:192.0.2.10 SIP/2.0\r\n"
                       "Via: SIP/2.0/TCP 10.0.0.5:5070;branch=z9hG4bK9\r\n"
                       "From: <sip:2002@192.0.2.10>;tag=f1\r\nTo: <sip:2002@192.0.2.10>\r\nCall-ID: reg-1\r\n"
                       "CSeq: 3 REGISTER\r\nExpires: 120\r\n"
                       "Contact: <sip:2002@10.0.0.5:5070;transport=tcp>;q=0.7;"
                       "+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-000A95A0E128>\"\r\n"
                       "Contact: <sip:2002@10.0.0.6>;expires=999999\r\n"
                       "Contact: <sip:2002@10.0.0.7>\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    sDASyncData credentials;
    credentials.m_userName = "2002";
    credentials.m_realm = "example.com";
    for (uint8_t i = 0; i < 16; ++i)
        credentials.m_a1[i] = static_cast<uint8_t>(0xA0 + i);
    sSipRegisterSource source;
    source.m_endpointId = 42;
    source.m_addressOfRecord = "2002";
    source.m_context = 1234;
    source.m_connHdl.m_connId = 17;
    source.m_connHdl.m_connPath = 2;
    source.m_credentials = &credentials;
    source.m_defaultExpires = 120;
    source.m_maxExpires = 604800;
    const int savedKey = gUagateKey;
    gUagateKey = 22;
    XdmRegisterContactRequest_t req;
    sipBuildRegisterRequest(sip.get(), source, req);
    gUagateKey = savedKey;

    EXPECT_EQ(req.m_clusterNodeId, 22);
    EXPECT_EQ(req.m_endpointId, 42);
    EXPECT_STREQ(req.m_addressOfRecord, "2002");
    EXPECT_STREQ(req.m_callId, "reg-1");
    EXPECT_EQ(req.m_hashedCallId, XDM::XdmCrc32().calculate(req.m_callId, static_cast<int>(sizeof req.m_callId)));
    EXPECT_NE(req.m_hashedCallId, 0);
    EXPECT_EQ(req.m_cSeq, 3);
    EXPECT_EQ(req.getContext(), 1234);
    EXPECT_STREQ(req.m_userName, "2002");
    EXPECT_STREQ(req.m_realm, "example.com");
    EXPECT_EQ(std::memcmp(req.m_a1, credentials.m_a1, 16), 0);
    // Three Contacts: two slots.
    ASSERT_EQ(req.m_count, 2);
    const XdmRegisterContact_t& a = req.m_contacts[0];
    EXPECT_STREQ(a.m_host, "10.0.0.5");
    EXPECT_EQ(a.m_port, 5070);
    EXPECT_FLOAT_EQ(a.m_priority, 0.7F);
    EXPECT_EQ(a.m_timeToLive, 120);
    EXPECT_EQ(a.m_timeToLiveRand, 120);
    EXPECT_EQ(a.m_connectionId, 17);
    EXPECT_EQ(a.m_connectionPath, 2);
    // The instance is cut to the UUID field.
    EXPECT_STREQ(a.m_contactUuid, "00000000-00");
    const XdmRegisterContact_t& b = req.m_contacts[1];
    EXPECT_EQ(b.m_timeToLive, 604800);
    EXPECT_FLOAT_EQ(b.m_priority, 0.0F);
    EXPECT_EQ(b.m_connectionId, -1);
    EXPECT_STREQ(b.m_contactUuid, "");
}
