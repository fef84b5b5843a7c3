// The trunk application on an INVITE of the peer: the endpoint attributes it
// takes over, its steps before validation (current dialog, cached offer,
// PRACK interworking, recording) and the URI format of the addresses it
// passes to the call engine.
#include "sipNNIAppl.h"

#include "OpRtt.h"
#include "UceAddress.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplStoreFixture.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipControl.h"
#include "sipSdp.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A trunk whose endpoint's recording capability is given by the test.
class cInviteTrunk : public cSipNNIAppl
{
public:
    bool m_capable = false;
    // Stays -1 until preProcessInvite asks about an endpoint, so a check for 17 also proves that
    // the question was asked at all.
    int32_t m_askedEndpoint = -1;
    // Overridden so that the recording decision rests on m_capable instead of provisioned endpoint
    // data. The look-up test further down uses a plain cSipNNIAppl, because there the real answer
    // matters.
    bool isAssocEndpSrcCapable(int32_t epId) override
    {
        m_askedEndpoint = epId;
        return m_capable;
    }
};

// An INVITE as the dialog layer hands it on, with the endpoint reply.
struct sTrunkInvite
{
    // Builds the request text, wraps it in a record, then attaches the parsed message and an empty
    // endpoint reply. supported must not be null, as its first character is read; an empty string
    // leaves the Supported header out.
    explicit sTrunkInvite(const char* supported)
    {
        text = "INVITE sip:+4930123@gw SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKnni\r\n"
               "From: <sip:+4930999@gw>;tag=9\r\nTo: <sip:+4930123@gw>\r\nCall-ID: nni1\r\nCSeq: 1 INVITE\r\n";
        if (*supported != '\0')
            text += std::string("Supported: ") + supported + "\r\n";
        text += "Content-Length: 0\r\n\r\n";
        // The text is complete before its address is handed over; appending to it afterwards could
        // reallocate the buffer and leave the old pointer dangling.
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor. A parse failure is reported and the test goes on.
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
        rec->pSipObject = msg;
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        // The trunk's associated endpoint, as the endpoint look-up leaves it.
        rec->m_index2 = 17;
    }
    // Deletes the record alone; the message, the reply and any SDP holder a test attaches are
    // reached through it. The body runs before the members are destroyed, so text still exists
    // while rec is deleted.
    ~sTrunkInvite() { delete rec; }
    // Copying is ruled out since two copies would delete the same rec.
    sTrunkInvite(const sTrunkInvite&) = delete;
    sTrunkInvite& operator=(const sTrunkInvite&) = delete;
    std::string text;
    sip_msg_struct_t* rec;
};

// Mask with bit n set, counted from 0: bit(13) is 0x2000. n must lie in 0 to 31, and the unsigned
// 1 keeps a shift by 31 well defined.
uint32_t bit(int n) { return 1U << n; }
} // namespace

// The expected format depends on the URL kind, the user parameter and userInfoIp together. "ip"
// matches in either case, and a null parameter gives the same result as an empty one. Kind 205
// with "phone" falls back to the default format, whereas kind 237 with "Phone" has a format of its
// own.
TEST(SipNNIApplInviteTest, UriFormatFromKindAndUserParameter)
{
    struct
    {
        int urlType;
        const char* userParam;
        // Tips the result when the user parameter is empty: kind 205 goes from the user=ip format
        // to the default one when this is true, and kind 237 goes from the user=ip format to the
        // user=phone one.
        bool userInfoIp;
        int32_t format;
    } const cases[] = {
        {205, "ip", true, UCE_URI_FORMAT_SIP_USER_IP},
        {205, "IP", true, UCE_URI_FORMAT_SIP_USER_IP},
        {205, "", false, UCE_URI_FORMAT_SIP_USER_IP},
        {205, nullptr, false, UCE_URI_FORMAT_SIP_USER_IP},
        {237, "ip", true, UCE_URI_FORMAT_SIPS_USER_IP},
        {237, "", false, UCE_URI_FORMAT_SIPS_USER_IP},
        {238, "ip", false, UCE_URI_FORMAT_TEL},
        {205, "phone", false, UCE_URI_FORMAT_DEFAULT},
        {205, "", true, UCE_URI_FORMAT_DEFAULT},
        {205, "dialstring", false, UCE_URI_FORMAT_DEFAULT},
        {237, "dialstring", true, UCE_URI_FORMAT_DEFAULT},
        {237, "Phone", false, UCE_URI_FORMAT_SIPS_USER_PHONE},
        {237, "", true, UCE_URI_FORMAT_SIPS_USER_PHONE},
        {0, "ip", false, UCE_URI_FORMAT_DEFAULT},
    };
    const cSipNNIAppl trunk;
    for (const auto& c : cases)
    {
        // The null parameter is replaced by a text first, because appending a null pointer to a
        // std::string is undefined.
        SCOPED_TRACE(std::to_string(c.urlType) + " user=" + (c.userParam ? c.userParam : "(none)") +
                     (c.userInfoIp ? " userInfoIP" : ""));
        sE164Address addr{};
        std::strcpy(addr.m_digits, "+4930123");
        addr.m_numberingPlan = 1;
        addr.m_natureOfAddress = 4;
        // A preset that differs from the zero of the initialiser, so a call that leaves the format
        // unwritten shows up as 99.
        addr.m_uriFormat = 99;
        trunk.sipBuildE164AddrFromSipMsg(addr, c.userParam, "+4930123", c.urlType, c.userInfoIp);
        EXPECT_EQ(addr.m_uriFormat, c.format);
        // Only the format changes.
        EXPECT_STREQ(addr.m_digits, "+4930123");
        EXPECT_EQ(addr.m_numberingPlan, 1);
        EXPECT_EQ(addr.m_natureOfAddress, 4);
    }
}

TEST(SipNNIApplInviteTest, EndpointAttributesLandOnTheirFlagsOnly)
{
    // Each attribute alone sets exactly its own flag.
    struct
    {
        const char* name;
        // Index into the four attribute words of the reply, 0 for m_attributes up to 3 for
        // m_attributes4. The PRACK row, word 1 and bit 29, thus sets m_attributes2 to 0x20000000.
        int word;
        int bitNo;
        // The lambdas capture nothing and name bool as their return type, so they convert to this
        // pointer type whatever type the flag itself is declared with.
        bool (*get)(const cSipNNIAppl&);
    } const cases[] = {
        {"generate reason", 0, 1, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrGenerateReason; }},
        {"reason for Q.850", 0, 2, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrSendReasonForQ850; }},
        {"reason for SIP", 0, 3, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrSendReasonForSip; }},
        {"peer domain", 0, 22, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrPeerDomainSupported; }},
        {"public off-net", 1, 4, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrPublicOffNetTraffic; }},
        {"private network", 1, 5, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_sipPrivateNetwork; }},
        {"no INVITE without SDP", 1, 13,
         [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrDoNotSendInviteWithoutSDP; }},
        {"session timer", 1, 24, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEndpointSessionTimer; }},
        {"PRACK", 1, 29, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrPrackEnable; }},
        {"X-channel", 2, 7, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrAcceptXChannelHeader; }},
        {"record call", 2, 17, [](const cSipNNIAppl& a) -> bool { return a.m_sipRecordCall; }},
        {"user ip by default", 3, 22, [](const cSipNNIAppl& a) -> bool { return a.m_bits.m_xlaEpAttrUserIpByDefault; }},
    };
    // Counts the flags of the table that are set. Together with the check of the row's own flag, a
    // count of 1 proves that no other listed flag came on; a flag without a row is not seen here,
    // so a new attribute needs a row.
    const auto countSet = [&](const cSipNNIAppl& a) {
        int n = 0;
        for (const auto& c : cases)
            n += c.get(a) ? 1 : 0;
        return n;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::XlaEpInfoReplyMsg reply;
        uint32_t* words[4] = {&reply.m_attributes, &reply.m_attributes2, &reply.m_attributes3, &reply.m_attributes4};
        *words[c.word] = bit(c.bitNo);
        cSipNNIAppl trunk;
        // Cleared by hand so that the count can include this flag only if the reply switched it
        // on.
        trunk.m_sipRecordCall = false;
        trunk.sipSetEndpointAttributes(reply);
        EXPECT_TRUE(c.get(trunk));
        EXPECT_EQ(countSet(trunk), 1);
    }
    // A second reply clears what the first set; flags of the leg that are
    // not endpoint attributes keep their values.
    XLA::XlaEpInfoReplyMsg all;
    // With all bits on, each of the 12 rows must report its flag, which gives the second reply
    // something to clear.
    all.m_attributes = all.m_attributes2 = all.m_attributes3 = all.m_attributes4 = 0xFFFFFFFFU;
    cSipNNIAppl trunk;
    // Both flags start at 1 because the last reply carries no attributes: if
    // sipSetEndpointAttributes wrote them, that reply would reset them and the checks at the end
    // would fail.
    trunk.m_bits.m_notifyPending = 1;
    trunk.m_bits.m_contactUser = 1;
    trunk.sipSetEndpointAttributes(all);
    EXPECT_EQ(countSet(trunk), static_cast<int>(std::size(cases)));
    trunk.sipSetEndpointAttributes(XLA::XlaEpInfoReplyMsg{});
    EXPECT_EQ(countSet(trunk), 0);
    EXPECT_TRUE(trunk.m_bits.m_notifyPending);
    EXPECT_TRUE(trunk.m_bits.m_contactUser);
    // The test never sets this flag, so the check catches one that the all-ones reply switched on
    // and the empty reply left standing.
    EXPECT_FALSE(trunk.m_bits.m_uceSurveillanceInfoRcvd);
}

// preProcessInvite needs three things: the endpoint reply on the record, the dialog in the event
// and the call context on the trunk. Each round but the last withholds one of them and expects 1
// as the return value; the complete round expects 0.
TEST(SipNNIApplInviteTest, PreProcessingNeedsReplyDialogAndContext)
{
    // An ASSERT that fails inside the lambda returns from the lambda only, not from the test body.
    // In the table-driven tests this means the remaining rows still run.
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("nni1", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* d = newStoreDialog("nni1:d1");
        ASSERT_NE(d, nullptr);
        enum eMissing
        {
            kNothing,
            kReply,
            kDialog,
            kContext
        };
        // The accepted round comes last because the rounds share one context and one dialog, so
        // whatever it leaves in them cannot influence the refused ones.
        for (const eMissing missing : {kReply, kDialog, kContext, kNothing})
        {
            SCOPED_TRACE(static_cast<int>(missing));
            cInviteTrunk trunk;
            if (missing != kContext)
                trunk.setCallContext(ctx);
            sTrunkInvite invite("");
            // Bit 1 of the first word is the generate-reason attribute. Its flag on the trunk
            // serves below as the sign that the attributes were taken over.
            invite.rec->m_xlaEpInfo->m_attributes = bit(1);
            if (missing == kReply)
            {
                // The pointer is cleared along with the delete, since the record is deleted later
                // and must not be left with a dangling reply.
                delete invite.rec->m_xlaEpInfo;
                invite.rec->m_xlaEpInfo = nullptr;
            }
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, missing == kDialog ? nullptr : d);
            EXPECT_EQ(trunk.preProcessInvite(ev), missing == kNothing ? 0 : 1);
            // Nothing is taken over from a refused INVITE.
            EXPECT_EQ(trunk.m_activeDialog.m_index, missing == kNothing ? d->getIndex() : -1);
            EXPECT_EQ(static_cast<bool>(trunk.m_bits.m_xlaEpAttrGenerateReason), missing == kNothing);
            // The trunk ends with this round while the context is used again in the next one, so
            // the two are separated first.
            trunk.setCallContext(nullptr);
        }
    });
}

// The two results are independent. The SDP holder is cached when the endpoint forbids INVITEs
// without SDP and a holder exists, even an empty one. PRACK interworking is allowed when the
// request has an offer and the endpoint takes PRACK, whether or not anything was cached.
TEST(SipNNIApplInviteTest, OfferIsCachedAndPrackInterworkingAllowedByTheEndpoint)
{
    struct
    {
        const char* name;
        bool noInviteWithoutSdp;
        bool holder;      // the record has an SDP holder
        bool offer;       // ... and the request carries an offer
        bool prack;       // the endpoint takes PRACK
        bool cached;
        bool interwork;
    } const cases[] = {
        {"empty holder cached", true, true, false, true, true, false},
        {"offer cached and interworked", true, true, true, true, true, true},
        {"offer cached, no PRACK", true, true, true, false, true, false},
        {"no holder", true, false, false, true, false, false},
        {"offer not cached for other trunks", false, true, true, true, false, true},
        {"no offer, no interworking", false, true, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("nni2", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipDialogBase* d = newStoreDialog("nni2:d1");
            ASSERT_NE(d, nullptr);
            cInviteTrunk trunk;
            trunk.setCallContext(ctx);
            // Starts as false so that true can only come from preProcessInvite.
            trunk.m_prackInterworkAllowed = false;
            sTrunkInvite invite("");
            // Both attributes sit in the second word, so they are combined: with both on, the
            // value is 0x20002000.
            invite.rec->m_xlaEpInfo->m_attributes2 =
                (c.noInviteWithoutSdp ? bit(13) : 0U) | (c.prack ? bit(29) : 0U);
            if (c.holder)
                invite.rec->pSdpObject = new cSdpNegotiator();
            // The fixture's INVITE has no body, so this flag alone marks the request as carrying
            // an offer. It is set apart from the holder, which lets the first row have a holder
            // without an offer.
            if (c.offer)
                invite.rec->m_flags |= sip_msg_struct_t::FLAG_SDP_STATE;
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, d);
            ASSERT_EQ(trunk.preProcessInvite(ev), 0);
            EXPECT_EQ(ctx->getCachedSdpMsg() != nullptr, c.cached);
            EXPECT_EQ(trunk.m_prackInterworkAllowed, c.interwork);
            trunk.setCallContext(nullptr);
        });
    }
}

// Recording is needed when the associated endpoint can record and, in addition, either the trunk's
// attribute or a "record-aware" Supported header asks for it. In the last row both ask, yet the
// incapable endpoint decides.
TEST(SipNNIApplInviteTest, RecordingNeedsACapableEndpointAndACallToRecord)
{
    struct
    {
        const char* name;
        bool capable;
        bool recordCall;        // endpoint attribute C bit 17
        const char* supported;  // Supported header of the INVITE
        bool needed;
    } const cases[] = {
        {"endpoint records every call", true, true, "", true},
        {"record-aware peer", true, false, "record-aware", true},
        {"nothing asks for it", true, false, "timer", false},
        {"endpoint cannot record", false, true, "record-aware", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("nni3", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipDialogBase* d = newStoreDialog("nni3:d1");
            ASSERT_NE(d, nullptr);
            cInviteTrunk trunk;
            trunk.m_capable = c.capable;
            trunk.setCallContext(ctx);
            // Reset before the call, so a nonzero value afterwards was set by preProcessInvite.
            ctx->m_recordingSessionNeeded = 0;
            sTrunkInvite invite(c.supported);
            invite.rec->m_xlaEpInfo->m_attributes3 = c.recordCall ? bit(17) : 0U;
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, d);
            ASSERT_EQ(trunk.preProcessInvite(ev), 0);
            // The 17 is the m_index2 that the fixture puts on the record and has nothing to do
            // with attribute bit 17 above. The endpoint is asked in all rows, even in the one
            // where nothing calls for a recording.
            EXPECT_EQ(trunk.m_askedEndpoint, 17);
            EXPECT_EQ(ctx->m_recordingSessionNeeded != 0, c.needed);
            trunk.setCallContext(nullptr);
        });
    }
}

// The record the endpoint look-up of the received INVITE fills (endpoint
// reply and indices) decides the recording: the trunk's associated endpoint
// is asked whether it records.
TEST(SipNNIApplInviteTest, RecordingAsksTheAssociatedEndpointTheLookUpFound)
{
    struct
    {
        const char* name;
        uint32_t associatedAttrs;  // of endpoint 17, associated with the trunk
        bool recordCall;           // trunk attribute C bit 17
        bool needed;
    } const cases[] = {
        {"associated endpoint records, trunk records every call", XLA::EP_ATTR_RECORDING_CLIENT, true, true},
        {"associated endpoint cannot record", 0, true, false},
        {"trunk records no call", XLA::EP_ATTR_RECORDING_CLIENT, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("nnirecord_") + "/translation.db");
            // Endpoint 30 stands for the trunk and names 17 as its associated endpoint. The
            // look-up has to carry that 17 into the record, where preProcessInvite picks it up.
            XLA::Endpoint gateway;
            gateway.m_epId = 30;
            gateway.m_data.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
            gateway.m_data.m_associatedEpId = 17;
            gateway.m_data.m_attributes3 = c.recordCall ? bit(17) : 0U;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(gateway), 0);
            // The address occurs in the INVITE as the Via host, and this alias ties it to endpoint
            // 30.
            ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.9", XLA::XLA_ALIAS_KIND_NAME, 30), 0);
            XLA::Endpoint recorder;
            recorder.m_epId = 17;
            recorder.m_data.m_attributes = c.associatedAttrs;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(recorder), 0);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("nni4", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipDialogBase* d = newStoreDialog("nni4:d1");
            ASSERT_NE(d, nullptr);
            sTrunkInvite invite("");
            // Overwrites the 17 preset by the fixture; otherwise the test would pass without the
            // look-up finding the associated endpoint.
            invite.rec->m_index2 = -1;
            char reason[SIP_REASON_SIZE] = {};
            // Has to run before preProcessInvite, which relies on the reply and the index filled
            // in here. The reason text is printed if the look-up fails.
            ASSERT_TRUE(determineOriginatingEndpoint(invite.rec, reason)) << reason;
            ASSERT_EQ(invite.rec->m_xlaEpInfo->m_epId, 30);
            // The plain class, not cInviteTrunk, so the capability comes from the attributes
            // provisioned for endpoint 17.
            cSipNNIAppl trunk;
            trunk.setCallContext(ctx);
            ctx->m_recordingSessionNeeded = 0;
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, d);
            ASSERT_EQ(trunk.preProcessInvite(ev), 0);
            EXPECT_EQ(ctx->m_recordingSessionNeeded != 0, c.needed);
            trunk.setCallContext(nullptr);
            XLA::xlaSetDbPath("");
        });
    }
}

namespace
{
// A transfer INVITE of a secure-network trunk.
std::string transferInvite(const std::string& rfrid, const char* replaces)
{
    std::string t = "INVITE sip:4711" + (rfrid.empty() ? std::string() : ";rfrid=" + rfrid) +
                    "@as.example SIP/2.0\r\nVia: SIP/2.0/TLS 10.0.0.9;branch=z9hG4bKxfer\r\n"
                    "From: <sip:+4930999@gw>;tag=9\r\nTo: <sip:4711@as.example>\r\nCall-ID: xfer1\r\n"
                    "CSeq: 1 INVITE\r\n";
    if (*replaces != '\0')
        t += std::string("Replaces: ") + replaces + "\r\n";
    return t + "Content-Length: 0\r\n\r\n";
}

// Returns the bytes of one PDU item, or "(none)" if the item is missing. An item that is present
// but empty yields an empty string, so the two stay distinguishable.
std::string pduItem(const cUcePduInfo& pdu, uint16_t type)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu.getTLV(type, &length, &data) != PDU_OK || data == nullptr)
        return "(none)";
    // The length is passed explicitly because the item's bytes need not end in a NUL.
    return std::string(reinterpret_cast<const char*>(data), length);
}
} // namespace

// Each case also names the trace line of the step that decided it ("" for
// none of the transfer's lines at all).
TEST(SipNNIApplInviteTest, TransferInviteTakesTheReferOfTheNamedCall)
{
    // An rfrid in the request URI is followed first: it must lead to a call whose stored Refer-To
    // yields both a user and a refer id, and only then is a received Replaces copied unchanged.
    // Without an rfrid, the Replaces header names a call of this node, and the item is built anew
    // from the dialog of that call's peer.
    struct
    {
        const char* name;
        bool assip;              // the trunk call runs over AS-SIP
        const char* rfrid;       // "own" names the REFER's call, "gone" a free index of this node
        const char* referTo;     // stored with the REFER's call
        const char* replaces;    // Replaces header of the INVITE
        const char* called;      // called number afterwards ("" unchanged)
        const char* referId;     // item 44
        const char* replacesItem;  // item 45
        const char* traced;      // a line the transfer traces
        // The default lets the rows leave this out; only the row for a dialog without a to tag
        // sets it, to an empty string.
        const char* nearTag = "near";  // local tag of the peer dialog
    } const cases[] = {
        {"refer id gives the called number", true, "own", "<sip:4711;rfrid=ref7@h>", "", "4711", "ref7", "(none)",
         "] Tamrel ASSIP Transfer case: Adding original Refer id to PDU: ref7"},
        {"header name and blanks are dropped", true, "own", "Refer-To:   <sips:4712;rfrid=ref8@h>", "", "4712",
         "ref8", "(none)", ") Successfully added Refer id to PDU, length "},
        {"replaces copied as received", true, "own", "<sip:4711;rfrid=ref7@h>", "abc@h;to-tag=1;from-tag=2",
         "4711", "ref7", "abc@h;to-tag=1;from-tag=2",
         "] Tamrel ASSIP Transfer case: Adding Replaces header to PDU: abc@h;to-tag=1;from-tag=2"},
        // Without a user the rfrid is a parameter of the URI, not the user
        // part's refer id.
        {"no user in the Refer-To stops", true, "own", "<sip:h;rfrid=ref7>", "abc@h;to-tag=1;from-tag=2", "",
         "(none)", "(none)", "] Invalid refer ID parsed from original refer-to header"},
        {"telephone user part without user stops", true, "own", "<sip:;rfrid=ref7@h;user=phone>",
         "abc@h;to-tag=1;from-tag=2", "", "(none)", "(none)",
         "] Invalid refer USER parsed from original refer-to header"},
        {"no refer id in the Refer-To stops", true, "own", "<sip:4711@h>", "abc@h;to-tag=1;from-tag=2", "",
         "(none)", "(none)", "] Invalid refer ID parsed from original refer-to header"},
        {"another node's refer id is no transfer", true, "0b0000021x5", "<sip:4711;rfrid=ref7@h>",
         "abc@h;to-tag=1;from-tag=2", "", "(none)", "(none)",
         "] Tamrel ASSIP Transfer case: received INVITE with unknown rfrid in request URI = 0b0000021x5"},
        {"own refer id of no call", true, "gone", "<sip:4711;rfrid=ref7@h>", "abc@h;to-tag=1;from-tag=2", "",
         "(none)", "(none)", "] Tamrel ASSIP Transfer case: received INVITE with invalid rfrid in request URI = "},
        {"no stored Refer-To: nothing for the refer id", true, "own", "", "", "", "(none)", "(none)",
         "] Tamrel ASSIP Transfer case: validating refer id"},
        {"replaces names the peer dialog", true, "", "", "old@h;to-tag=a;from-tag=b", "", "(none)",
         "peer-call;from-tag=far;to-tag=near", "] Found Peer Context and Dialog. Extracting dialog id"},
        {"peer dialog without to tag", true, "", "", "old@h;to-tag=a;from-tag=b", "", "(none)",
         "peer-call;from-tag=far", "] Tamrel ASSIP Transfer case: Adding Replaces header to PDU: peer-call;from-tag=far",
         ""},
        {"replaces of an unknown call", true, "", "", "gone@h;to-tag=a;from-tag=b", "", "(none)", "(none)",
         "] Cannot find Replaces Context"},
        {"replaced call without peer", true, "", "", "lone@h;to-tag=a;from-tag=b", "", "(none)", "(none)",
         "] Cannot find Peer Context"},
        {"peer without dialog", true, "", "", "nodlg@h;to-tag=a;from-tag=b", "", "(none)", "(none)",
         "] Cannot find Peer Dialog"},
        {"not an AS-SIP call", false, "own", "<sip:4711;rfrid=ref7@h>", "old@h;to-tag=a;from-tag=b", "", "(none)",
         "(none)", ""},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("nniappl-transfer-").c_str(), 1);
    // Reopened after the log directory has been set, and before the first case measures the trace
    // file.
    OpRttReopen();
    // The rows look for lines from different steps, failures as well as progress, so error, info
    // and detail tracing are all switched on.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The trace file grows over all cases and several rows share the same line, so each case
        // searches only what was written past this size.
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        withApplStore([&] {
            // The rfrid prefix of this node. The row with 0b0000021x5 does not begin with it and
            // is traced as unknown, whereas a well-formed id without a call is traced as invalid.
            sipControl.m_rfridPreTxt[0] = "0a0000011";
            int rc = -1;
            // ctx is the trunk's own call and referCtx the one that received the REFER. The others
            // serve the Replaces rows: old has a peer with a dialog, lone has no peer, and
            // noDialog has a peer, silentPeer, without a dialog.
            cSipContext* ctx = cSipShmData::getNewContext("xfer1", rc, false, 0);
            cSipContext* referCtx = cSipShmData::getNewContext("refer1", rc, false, 0);
            cSipContext* old = cSipShmData::getNewContext("old@h", rc, false, 0);
            cSipContext* peer = cSipShmData::getNewContext("peer-call", rc, false, 0);
            cSipContext* lone = cSipShmData::getNewContext("lone@h", rc, false, 0);
            cSipContext* noDialog = cSipShmData::getNewContext("nodlg@h", rc, false, 0);
            cSipContext* silentPeer = cSipShmData::getNewContext("peer2", rc, false, 0);
            ASSERT_TRUE(ctx && referCtx && old && peer && lone && noDialog && silentPeer);
            // The value 3 makes the transfer step treat the call as AS-SIP. With 0 the step must
            // leave the setup alone and trace none of its lines.
            ctx->m_rPriority.m_uaType = c.assip ? 3 : 0;
            std::snprintf(referCtx->m_referToOrig, sizeof referCtx->m_referToOrig, "%s", c.referTo);
            // Calls refer to their peer by index, not by pointer.
            old->m_peerCtxIndex = peer->getIndex();
            noDialog->m_peerCtxIndex = silentPeer->getIndex();
            cSipDialogBase* d = newStoreDialog("peer-call:d");
            ASSERT_NE(d, nullptr);
            // These fields become the Replaces item: call id, then the remote tag as from-tag and
            // the local tag as to-tag, giving "peer-call;from-tag=far;to-tag=near". An empty local
            // tag drops the to-tag part.
            std::strcpy(d->m_callId, "peer-call");
            std::strcpy(d->m_localTag, c.nearTag);
            std::strcpy(d->m_remoteTag, "far");
            // On the server side of a SIP dialog the remote party sent the From header, which is
            // why the remote tag appears as the from-tag.
            d->setFlag(DLG_IS_SERVER, true);
            peer->setApplicationDialog(d);

            std::string rfrid = c.rfrid;
            // The two keywords are replaced by ids generated for a context index, the REFER's own
            // or 999999, which belongs to none of the calls created here. Other values, the empty
            // one included, are used as they stand.
            if (rfrid == "own")
                generateRfrid(rfrid, referCtx->getIndex());
            else if (rfrid == "gone")
                generateRfrid(rfrid, 999999);
            std::string text = transferInvite(rfrid, c.replaces);
            cSip msg;
            ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
            cSipNNIAppl trunk;
            trunk.setCallContext(ctx);
            cUceSetup setup{};
            // A marker that shows whether the called number was replaced; rows with an empty
            // called column expect it unchanged.
            std::strcpy(setup.m_calledParty.m_e164.m_digits, "before");
            // Ties the PDU to the setup's length field before items are added. The check of
            // m_pduLength below relies on this link.
            setup.m_pduInfo.init(setup.m_pduLength, cUcePduInfo::kControlValue);
            trunk.processASSIPTransferInvite(setup, &msg, &setup.m_pduInfo);
            if (*c.called == '\0')
                EXPECT_STREQ(setup.m_calledParty.m_e164.m_digits, "before");
            else
            {
                EXPECT_STREQ(setup.m_calledParty.m_e164.m_digits, c.called);
                EXPECT_EQ(setup.m_calledPartyReceived, 1);
                EXPECT_EQ(setup.m_calledParty.m_e164.m_uriFormat, UCE_URI_FORMAT_DEFAULT);
            }
            EXPECT_EQ(pduItem(setup.m_pduInfo, cUcePduInfo::PDU_REFER_ID), c.referId);
            EXPECT_EQ(pduItem(setup.m_pduInfo, cUcePduInfo::PDU_REPLACES), c.replacesItem);
            // The length is compared only if at least one item was added.
            if (std::string(c.referId) != "(none)" || std::string(c.replacesItem) != "(none)")
            {
                EXPECT_EQ(setup.m_pduLength, setup.m_pduInfo.length());
            }
            trunk.setCallContext(nullptr);
        });
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        // substr throws when the start lies beyond the end, so a file that did not grow is treated
        // as having no new lines.
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        // A row without a trace line demands the opposite: no line of the transfer step may
        // appear.
        if (*c.traced != '\0')
            EXPECT_NE(lines.find(c.traced), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("Tamrel ASSIP Transfer case"), std::string::npos) << lines;
    }
    // Tracing is switched off again so that the tests that follow do not run with this mask.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// postProcessInvite is called directly, without preProcessInvite. The INVITE is the same in both
// rounds; the SDP state of the context makes the difference and moves the offer/answer state from
// 0 to 2, or leaves it at 0.
TEST(SipNNIApplInviteTest, ReceivedOfferLeavesTheAnswerPending)
{
    for (const bool offer : {true, false})
    {
        SCOPED_TRACE(offer ? "offer" : "no offer");
        withApplStore([&] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("nni4", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipDialogBase* d = newStoreDialog("nni4:d1");
            ASSERT_NE(d, nullptr);
            cInviteTrunk trunk;
            trunk.setCallContext(ctx);
            // The link is needed in both directions here, from the trunk to the context and back.
            ctx->setSipAppl(&trunk);
            ctx->m_bits.m_offerAnswerState = 0;
            ctx->setSdpState(offer);
            sTrunkInvite invite("");
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, d);
            trunk.postProcessInvite(ev);
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, offer ? 2u : 0u);
            // The trunk is a local object, so the context must give up its pointer before the
            // trunk goes out of scope.
            ctx->setSipAppl(nullptr);
            trunk.setCallContext(nullptr);
        });
    }
}
