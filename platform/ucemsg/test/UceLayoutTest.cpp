// Layout of the message set as bytes: constructor defaults, presence bits, sent lengths.
// (Every field offset and size is asserted at compile time in the headers.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCmsInfo.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

namespace {

template <class tField, class tMsg>
tField at(const tMsg& msg, size_t offset)
{
    tField v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&msg) + offset, sizeof v);
    return v;
}

TEST(UceLayout, ReleaseDefaultsSitWhereTheEngineReadsThem)
{
    cUceRelease rel;
    EXPECT_EQ(at<int32_t>(rel, 0), 13);
    EXPECT_EQ(at<uint64_t>(rel, 72), 0u);
    EXPECT_EQ(at<int32_t>(rel, 116), 18);   // reason: none
    EXPECT_EQ(at<int32_t>(rel, 128), 1);    // location
    EXPECT_EQ(at<int32_t>(rel, 168), 1);    // redirection number kind E.164
    EXPECT_EQ(at<int32_t>(rel, 204), 1);    // its numbering plan
    EXPECT_EQ(at<int32_t>(rel, 216), 4);    // its URI format
    EXPECT_EQ(at<int32_t>(rel, 792), -1);   // SIP reason id
    EXPECT_EQ(at<uint8_t>(rel, 796), 0);    // no lookup destination
    EXPECT_EQ(at<uint8_t>(rel, 797), 0);    // no contacts
    for (size_t entry = 800; entry < 800 + 5 * 368; entry += 368)
    {
        SCOPED_TRACE("contact entry at " + std::to_string(entry));
        EXPECT_EQ(at<int32_t>(rel, entry), 1);        // an E.164 address
        EXPECT_EQ(at<int32_t>(rel, entry + 48), 4);   // in the default URI format
        EXPECT_EQ(at<int32_t>(rel, entry + 200), 0);  // no URI parameters
        EXPECT_EQ(at<uint8_t>(rel, entry + 360), 0);  // taken without re-translation
        EXPECT_EQ(at<int32_t>(rel, entry + 364), 0);  // no route lookup value
    }
    EXPECT_EQ(at<uint32_t>(rel, 3504), 8u); // an empty tunnelled-data area, tied to the length field
    EXPECT_EQ(at<uint16_t>(rel, 3508), 0xEFEF); // its control value
    EXPECT_TRUE(rel.m_pduInfo.isControlHdrValid());
    EXPECT_EQ(rel.sendLength(), 3516u);
    cUceRelease bare(false);
    EXPECT_EQ(bare.m_pduLength, 0u);
    EXPECT_EQ(bare.sendLength(), 3508u);
}

TEST(UceLayout, MediaInfoDefaults)
{
    cUceMediaInfo withPdu;
    EXPECT_EQ(at<int32_t>(withPdu, 0), 11);
    EXPECT_EQ(at<int32_t>(withPdu, 560), 4);  // event type
    EXPECT_EQ(at<uint8_t>(withPdu, 116), 1);  // ack needed
    EXPECT_EQ(at<int32_t>(withPdu, 552), 0);
    EXPECT_EQ(at<int32_t>(withPdu, 556), 0);
    EXPECT_TRUE(withPdu.m_pduInfo.isControlHdrValid());
    EXPECT_EQ(at<uint32_t>(withPdu, 1728), 8u);
    cUceMediaInfo withoutPdu(false);
    EXPECT_FALSE(withoutPdu.m_pduInfo.isControlHdrValid());
}

TEST(UceLayout, EveryConstructorZeroesAllButItsDefaults)
{
    cUceSetup setup;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&setup);
    for (size_t i = 4; i < sizeof setup; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(setup.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_EQ(cUceSetup(UCE_MSGTYPE_SETUPREQUEST).m_messageId, UCE_MSGTYPE_SETUPREQUEST);
    EXPECT_EQ(cUceInfoRequest().m_messageId, UCE_MSGTYPE_INFO_REQUEST);
    EXPECT_EQ(cUceMultiWayCallInfo().m_messageId, UCE_MSGTYPE_MWC_INFO);
}

// Bit n of word w is bit n%8 of byte 72 + 8w + n/8.
TEST(UceLayout, PresenceHelpersPickTheWordFromTheMask)
{
    struct Case
    {
        void (*set)(cUceRelease&);
        size_t byte;
        uint8_t bit;
    };
    const Case cases[] = {
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_RELEASE_REASON); }, 74, 0x02},          // 0.17
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER); }, 75, 0x10},  // 0.28
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_EXT1_SIP_REROUTE); }, 81, 0x01},        // 1.8
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_EXT2_CLASS_MARK); }, 89, 0x80},         // 2.15
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL); }, 91, 0x20},   // 2.29
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_EXT3_FEATURE_STATUS); }, 98, 0x01},     // 3.16
        {[](cUceRelease& m) { setParam(m, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING); }, 98, 0x40},  // 3.22
    };
    for (const Case& c : cases)
    {
        cUceRelease rel(false);
        c.set(rel);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&rel);
        for (size_t i = 72; i < 104; ++i)
            EXPECT_EQ(bytes[i], i == c.byte ? c.bit : 0) << "byte " << i << " for case at " << c.byte;
    }
    cUceRelease rel(false);
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    EXPECT_EQ(rel.m_existingMsgParameters, 0x60000u);
    clearParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE));
    EXPECT_FALSE(hasParam(rel, UCE_MSGPARAM_RELEASE_REASON));
    EXPECT_FALSE(hasParam(rel, UCE_MSGPARAM_EXT2_DIVERSION_REASON));
}

// A stand-in for the services library's look-up: CFV assigned and active
// for a SETUP (model 1), only active for the others; it marks the feature
// status present in the third extension word, as the look-up may.
void fakeFeatureStatus(int32_t& assigned, int32_t& active, uint64_t& ext3, int32_t svcId, int32_t feature,
                       int32_t modelId)
{
    if (svcId != UCE_SVC_ID_CFV || feature != 308)
        return;
    assigned = modelId == 1 ? 1 : 0;
    active = 1;
    ext3 |= UCE_MSGPARAM_EXT3_FEATURE_STATUS;
}

TEST(UceLayout, FeatureStatusFlagsComeFromTheLookUp)
{
    uceSetFeatureStatusProvider(fakeFeatureStatus);
    cUceSetup setup;
    setup.setFeatureStatus(UCE_SVC_ID_CFV, 308);
    EXPECT_EQ(at<uint8_t>(setup, 8240), 3);
    EXPECT_EQ(at<uint8_t>(setup, 98), 0x01);  // word 3 bit 16, set by the look-up
    cUceReleaseAck ack;
    ack.setFeatureStatus(UCE_SVC_ID_CFV, 308);
    EXPECT_EQ(at<uint8_t>(ack, 128), 2);
    cUceRelease rel(false);
    rel.m_featureStatus = 0x80;  // other bits of the byte are kept
    rel.setFeatureStatus(UCE_SVC_ID_CFV, 308);
    EXPECT_EQ(at<uint8_t>(rel, 3240), 0x82);
    cUceAddrCompl acm;
    acm.m_featureStatus = 3;
    acm.setFeatureStatus(13, 308);  // another service: unchanged
    EXPECT_EQ(at<uint8_t>(acm, 888), 3);
    cUceSetupAck sack;
    sack.setFeatureStatus(UCE_SVC_ID_CFV, 1);  // nothing assigned or active: both bits cleared
    EXPECT_EQ(at<uint8_t>(sack, 280), 0);
    uceSetFeatureStatusProvider(nullptr);
    cUceSetup none;
    none.m_featureStatus = 3;
    none.setFeatureStatus(UCE_SVC_ID_CFV, 308);
    EXPECT_EQ(none.m_featureStatus, 0);
}

// Some classes count 4 bytes after the start of the tunnelled data, the
// others do not; every sent length is rounded up to 4.
TEST(UceLayout, SendLengthRulePerClass)
{
    struct Case
    {
        const char* name;
        uint32_t (*lengthFor)(uint32_t pdu);
        uint32_t withoutPdu;
        uint32_t full;
    };
    const Case cases[] = {
        {"SETUP", [](uint32_t p) { cUceSetup m; m.m_pduLength = p; return m.sendLength(); }, 12420, 15920},
        {"SETUPACK", [](uint32_t p) { cUceSetupAck m; m.m_pduLength = p; return m.sendLength(); }, 548, 4048},
        {"ADDRCOMPL", [](uint32_t p) { cUceAddrCompl m; m.m_pduLength = p; return m.sendLength(); }, 3860, 7360},
        {"ANSWER", [](uint32_t p) { cUceAnswer m; m.m_pduLength = p; return m.sendLength(); }, 6300, 9800},
        {"PROGRESS", [](uint32_t p) { cUceProgress m; m.m_pduLength = p; return m.sendLength(); }, 3732, 7232},
        {"FACILITY", [](uint32_t p) { cUceFacility m; m.m_pduLength = p; return m.sendLength(); }, 644, 4144},
        {"MEDIAINFO", [](uint32_t p) { cUceMediaInfo m(false); m.m_pduLength = p; return m.sendLength(); }, 5876, 9376},
        {"RELEASE", [](uint32_t p) { cUceRelease m(false); m.m_pduLength = p; return m.sendLength(); }, 3508, 7008},
        {"RELEASEACK", [](uint32_t p) { cUceReleaseAck m; m.m_pduLength = p; return m.sendLength(); }, 396, 3896},
        {"INFORMATION", [](uint32_t p) { cUceInformation m; m.m_pduLength = p; return m.getMsgSize(); }, 2892, 6392},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.lengthFor(0), c.withoutPdu) << c.name;
        EXPECT_EQ(c.lengthFor(3500), c.full) << c.name;
        EXPECT_EQ(c.lengthFor(13), c.withoutPdu + 16) << c.name;  // rounded up to 4
        EXPECT_EQ(c.lengthFor(99999), c.full) << c.name;          // a lying length never overruns
        EXPECT_LE(c.full, UCE_MAX_MSG_SIZE) << c.name;
    }
}

// The receive limit carries every message, the largest ones included.
static_assert(sizeof(cUceSetup) <= UCE_MAX_MSG_SIZE);
static_assert(sizeof(cUceAnswer) <= UCE_MAX_MSG_SIZE);
static_assert(sizeof(cUceMediaInfo) <= UCE_MAX_MSG_SIZE);
static_assert(sizeof(cUceInfoRequest) <= UCE_MAX_MSG_SIZE);
static_assert(sizeof(cUceMultiWayCallInfo) <= UCE_MAX_MSG_SIZE);
static_assert(sizeof(cUceCmsInfo) <= UCE_MAX_MSG_SIZE);

TEST(UceLayout, TextFieldsStayBoundedWithoutTheirNul)
{
    cMsgPubDn dn;
    std::memset(&dn, '7', sizeof dn);  // as received: no NUL
    EXPECT_EQ(dn.getDn().size(), 31u);
    dn.setDn("12345678901234567890123456789012345");
    EXPECT_EQ(dn.getDn(), "123456789012345678901234567890");
    dn.setDn(nullptr);
    EXPECT_TRUE(dn.isNull());

    sCommonContextId ctx;
    ctx.setNull();
    EXPECT_TRUE(ctx.isNull());
    ctx.contextName[7] = 1;
    EXPECT_FALSE(ctx.isNull());
}

TEST(UceLayout, AddressElementForms)
{
    sUceGenericAddressElement e;
    ASSERT_TRUE(e.set("alice@example.com:5070"));
    EXPECT_EQ(at<int32_t>(e, 0), UCE_ADDRESS_TYPE_SIPURL);
    EXPECT_STREQ(e.m_url.m_host, "example.com");
    EXPECT_EQ(at<int32_t>(e, 196), 5070);
    char text[128];
    e.get(text, sizeof text);
    EXPECT_STREQ(text, "alice@example.com:5070");

    ASSERT_TRUE(e.setE164Address("4930123", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL));
    EXPECT_EQ(at<int32_t>(e, 36), UCE_NP_ISDN);
    EXPECT_EQ(at<int32_t>(e, 40), UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(at<int32_t>(e, 48), UCE_URI_FORMAT_DEFAULT);
    EXPECT_FALSE(e.setE164Address(std::string(32, '1')));
    EXPECT_FALSE(e.set("bob@host:99999"));

    cMsgHostAddress host{};
    EXPECT_TRUE(host.setHostAddress("2001:db8::1"));
    EXPECT_EQ(host.m_ipVersion, 6);
    EXPECT_FALSE(host.setHostAddress("not an address"));
    EXPECT_TRUE(host.setHostAddressDomainName("proxy.example.net"));
    EXPECT_FALSE(host.setHostAddressDomainName("bad;name"));
}

// The SETUP predicates read the presence bit and the field together.
TEST(UceLayout, SetupPredicatesNeedTheirPresenceBit)
{
    struct Case
    {
        bool btPresent;
        int32_t kind;
        int32_t subKind;
        bool handover;
    };
    const Case cases[] = {
        {true, 2, 3, true}, {true, 2, 4, true}, {false, 2, 3, false},
        {true, 3, 3, false}, {true, 2, 2, false}, {true, 2, 5, false},
    };
    for (const Case& c : cases)
    {
        cUceSetup setup;
        if (c.btPresent)
            setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 1668, &c.kind, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 1676, &c.subKind, 4);
        EXPECT_EQ(setup.isOnsHandover(), c.handover) << c.btPresent << " " << c.kind << " " << c.subKind;
    }

    cUceSetup setup;
    setup.m_svcCallType = UCE_SVC_CALL_TYPE_DSS_CALL;
    EXPECT_FALSE(setup.checkSvcCallType(0x10));  // element not present
    setParam(setup, UCE_MSGPARAM_EXT2_SVC_CALL_TYPE);
    EXPECT_EQ(at<uint8_t>(setup, 89), 0x40);     // word 2 bit 14
    EXPECT_TRUE(setup.checkSvcCallType(0x10));
    EXPECT_TRUE(setup.checkSvcCallType(0x11));
    EXPECT_FALSE(setup.checkSvcCallType(UCE_SVC_CALL_TYPE_DSS_REDIRECT));
}

TEST(UceLayout, ParamExistsNeedsEveryBitOfTheMask)
{
    EXPECT_TRUE(paramExists(0, 0));
    EXPECT_TRUE(paramExists(0, 0x30));
    EXPECT_FALSE(paramExists(0x30, 0x10));
    EXPECT_TRUE(paramExists(0x30, 0x31));
    EXPECT_TRUE(paramExists(UCE_MSGPARAM_EXT2_CDN, 0x14));

    cUceProgress progress;
    EXPECT_FALSE(uceMsgIsNewSDPIncluded(&progress));
    setParam(progress, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    EXPECT_EQ(at<uint8_t>(progress, 82), 0x40);  // word 1 bit 22
    EXPECT_TRUE(uceMsgIsNewSDPIncluded(&progress));
    EXPECT_FALSE(uceMsgIsNewSDPIncluded(static_cast<const cUceProgress*>(nullptr)));
}

// Bytes that two readers know under two names are one storage.
TEST(UceLayout, OneStorageForBothNames)
{
    cUceSetup setup;
    std::strcpy(setup.m_ondNumber.m_text, "7001");
    EXPECT_STREQ(reinterpret_cast<const char*>(&setup) + 3544, "7001");
    EXPECT_STREQ(setup.m_ondAddressA.m_e164.m_digits + 24, "7001");  // inside the OND element's digits
    setup.callingNumberPlusFlag() = 1;
    EXPECT_EQ(at<int32_t>(setup, 428), 1);
    std::strcpy(setup.m_drInfo.m_drPartyDn, "5551234");
    EXPECT_STREQ(reinterpret_cast<const char*>(&setup) + 1596, "5551234");
    setup.m_specialSipRerouteValue = 2;
    EXPECT_EQ(setup.m_dialogTransport, 2);

    cUceRelease rel(false);
    rel.dssIndication() = UCE_REDIRECT_REASON_DEFLECTION_DSS_CALL;
    EXPECT_EQ(at<int32_t>(rel, 452), 7);
    EXPECT_EQ(at<int32_t>(rel, 168), UCE_ADDRESS_TYPE_E164);  // a bare element: kind at 168
    EXPECT_EQ(at<uint16_t>(rel, 368), 0);                      // the two bytes after it stay 0

    cUceMultiWayCallInfo mw;
    mw.m_info.m_mwciSpeData.m_hookFlash.m_serviceId = UCE_SVC_ID_HOOK_FLASH;
    EXPECT_EQ(at<int32_t>(mw, 1100), 147);
    EXPECT_EQ(mw.m_info.m_mwciSpeData.m_hookFlash.m_responseCode, 147);
    // The ad-hoc conference data at 420 and the common members do not overlap.
    mw.m_info.m_adHocConferenceInfo.m_isFocus = 1;
    mw.m_info.m_ctPartnerType = 1;
    EXPECT_EQ(at<uint8_t>(mw, 420 + 140), 1);
    EXPECT_EQ(mw.m_info.m_adHocConferenceInfo.m_isFocus, 1);
    EXPECT_EQ(mw.m_info.m_localImpactLevel, 0);
}

} // namespace
