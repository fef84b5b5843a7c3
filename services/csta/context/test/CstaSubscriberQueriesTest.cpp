// Questions the plug-in asks about subscribers and the call, over seeded
// service data, subscriber records and the one-number-service table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CstaCallStore.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcOnsDevices.h"
#include "SvcReachRules.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Wraps a number as the argument type the predicates take; value-initialising first leaves every
// field setDn does not touch at zero.
cMsgPubDn pub(const char* dn)
{
    cMsgPubDn out{};
    out.setDn(dn);
    return out;
}

// A one-number device of at most 30 characters (a URI without "sip:").
void setOnd(sOndGenericAddressElement& ond, const char* text, bool uri)
{
    // Clearing the whole element matters when it is set twice: OndBoundToAnotherOns replaces a
    // long URI with "7777" in the same slot, and neither the old text nor the old m_ondFQN may
    // remain.
    std::memset(&ond, 0, sizeof ond);
    ond.m_isUri = uri ? 1 : 0;
    // The copy stops one short of the array and the last byte is already zero, so a text that is
    // cut still ends in a terminator.
    std::strncpy(ond.m_address, text, sizeof ond.m_address - 1);
}

// Seeds assignment and data separately, as the predicates treat them differently: assign false
// gives data without an assignment, null data an assignment without data. An ASSERT here leaves
// only this helper, so after a failed seed the test goes on and its later expectations may fail
// too.
void service(const char* dn, int32_t id, const char* data, bool assign = true)
{
    if (assign)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, id, id), SDAL::SDAL_OK);
    }
    if (data)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, id, data), SDAL::SDAL_OK);
    }
}

// The subscriber index is the number read as decimal ("4001" gives 4001), so seeded numbers have
// to be numeric and distinct.
void subscriberInGroup(const char* dn, const char* bg)
{
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, dn);
    std::strcpy(rec.m_SubscriberDN, dn);
    rec.m_SubscriberIndex = std::atoi(dn);
    std::strcpy(rec.m_Status, "1");
    std::strcpy(rec.m_BusinessGroupId, bg);
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
}

// Wires the engine's globals to one call for each test: the database path, the zeroed record with
// its side and common block pointers, the read-write context and the context name. The predicates
// take most of their input from these globals and not from arguments, so a test sets up state
// first and then asks.
class CstaSubscriberQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("cstaqueries_");
        // Has to come before the first seed, because the seeding helpers and the questions both go
        // to the database named here.
        DAL::dalSetDbPath(m_dir + "/node.db");
        // The record outlives a test, so flags, devices and addresses set by the one before would
        // otherwise still be there.
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        // Tests start on the A side; one that needs the B side moves this pointer itself.
        g_pCstaSvcCtx = &svc_data->m_side[0];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
        // Kept look-ups and the ONS-device texts are filed under this name, and a call without a
        // name keeps nothing. Each test builds the same name, which is why TearDown has to drop
        // the entry.
        UceCurrCtxname = {};
        UceCurrCtxname.contextName[0] = 0x31;
    }
    void TearDown() override
    {
        CstaDropCallLocal(UceCurrCtxname);  // the call ends: nothing kept for the next test
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
        DAL::dalSetDbPath("");
    }
    // Prepares a party slot of the block g_pCstaSvcCtx points to at that moment, so the pointer
    // has to be on the wanted side before the call. The returned reference is the slot itself, and
    // later changes to it are seen by the predicates.
    static sCstaDeviceInfo& device(int32_t role, const char* dn)
    {
        sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[role];
        d.init();
        d.infoAvailability = 1;
        d.deviceID.setDn(dn);
        return d;
    }

    std::string m_dir;
    // Owns the context; UceRWcontext only borrows it and is cleared before the fixture goes.
    std::unique_ptr<cUceRWCallContext> m_ctx;
};
}  // namespace

// The one-number service's status, type, forwarding flag and desk device as
// the predicates read them; a desk-only record is an active
// inbound-outbound service without forwarding.
TEST_F(CstaSubscriberQueriesTest, OneNumberServiceData)
{
    service("3000", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3001");
    // After the desk device come status, type and forwarding flag. "3101|1|1|0" is active but of
    // type 1, so it is no inbound-outbound service; "3201|0|0|1" is inactive, yet its forwarding
    // flag still counts. One bad field, as the x in 3400, makes the whole record unreadable.
    service("3100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3101|1|1|0");
    service("3200", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3201|0|0|1");
    service("3300", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "sip:desk@example.com|1|0|1");
    service("3400", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3401|x|0|1");
    struct sCase
    {
        const char* ons;
        bool onsIo;
        bool cfsOnd;
        bool read;
        const char* desk;
    } cases[] = {
        {"3000", true, false, true, "3001"},
        {"3100", false, false, true, "3101"},  // another service type
        {"3200", false, true, true, "3201"},   // not active, forwarding on
        {"3300", true, true, true, "sip:desk@example.com"},
        {"3400", false, false, false, ""},     // unreadable record
        {"3500", false, false, false, ""},     // none
        {"3000000000000000", false, false, false, ""},  // longer than a key
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.ons);
        EXPECT_EQ(IsONSIOActive(pub(c.ons)), c.onsIo);
        // CstaIsCfSONDActive takes no number: it finds the service through the B party of the
        // current block.
        device(CSTA_B_PARTY, c.ons);
        sSvcDnUri ond;
        // A marker text: it survives only if the predicate writes nothing, which is expected where
        // no record could be read.
        std::strcpy(ond.m_dnUri, "kept");
        EXPECT_EQ(CstaIsCfSONDActive(ond), c.cfsOnd);
        // The desk device comes back also with forwarding off.
        EXPECT_STREQ(ond.m_dnUri, c.read ? c.desk : "kept");
    }
    // Readers of the desk number alone never see the other fields.
    SDAL::sOndSvcData plain;
    // The buffer is both key and result: number and service id go in through the header, and the
    // read fills in the fields behind it.
    std::strcpy(plain.m_hdr.m_dn, "3200");
    plain.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&plain, sizeof plain, 0), SDAL::SDAL_OK);
    EXPECT_STREQ(plain.m_deskNumber, "3201");
    EXPECT_EQ(plain.m_cfToOnd, 1);
    // The same read into a raw buffer: the number stands at its start, the service id is set
    // through the header type, and the text is expected directly behind that header, ending before
    // the first bar.
    char small[SDAL::SDAL_DN_SIZE + 8 + 10] = {};
    std::strcpy(small, "3200");
    reinterpret_cast<SDAL::sSvcData*>(small)->m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServiceData(small, sizeof small, 0), SDAL::SDAL_OK);
    EXPECT_STREQ(small + sizeof(SDAL::sSvcData), "3201");
}

// Services that must be assigned before their data counts; a number longer
// than the key has none.
TEST_F(CstaSubscriberQueriesTest, AssignedServicesAndTheirData)
{
    service("2001", SDAL::SDAL_SVC_SRS, "1");
    service("2002", SDAL::SDAL_SVC_SRS, "0");
    service("2003", SDAL::SDAL_SVC_SRS, "1", false);  // data, not assigned
    service("2004", SDAL::SDAL_SVC_SRS, "on");
    EXPECT_TRUE(DnIsSrsEnabled(pub("2001")));
    EXPECT_FALSE(DnIsSrsEnabled(pub("2002")));
    EXPECT_FALSE(DnIsSrsEnabled(pub("2003")));
    EXPECT_FALSE(DnIsSrsEnabled(pub("2004")));
    EXPECT_FALSE(DnIsSrsEnabled(pub("2001000000000000")));

    // A target of 129 characters can be stored but is refused as a whole when read, not cut to
    // fit.
    const std::string longTarget(129, '7');
    service("2001", SDAL::SDAL_SVC_RCF, "sip:far@example.com");
    service("2002", SDAL::SDAL_SVC_RCF, nullptr);            // assigned without data
    service("2003", SDAL::SDAL_SVC_RCF, "5550003", false);
    service("2004", SDAL::SDAL_SVC_RCF, longTarget.c_str());
    sSvcDnUri target;
    ASSERT_TRUE(CstaGetRCFtarget(pub("2001"), target));
    EXPECT_STREQ(target.m_dnUri, "sip:far@example.com");
    std::strcpy(target.m_dnUri, "kept");
    // In turn: assigned without data, data without assignment, target too long, nothing seeded at
    // all.
    for (const char* dn : {"2002", "2003", "2004", "9999"})
    {
        EXPECT_FALSE(CstaGetRCFtarget(pub(dn), target)) << dn;
        EXPECT_STREQ(target.m_dnUri, "kept") << dn;
    }

    // The selected number of a call side.
    m_ctx->setSelectedDn("2001", 1);
    EXPECT_TRUE(isAuxServiceAssignedtoDn(1, SDAL::SDAL_SVC_SRS));
    EXPECT_FALSE(isAuxServiceAssignedtoDn(1, SDAL::SDAL_SVC_CSTA));
    EXPECT_FALSE(isAuxServiceAssignedtoDn(0, SDAL::SDAL_SVC_SRS)) << "no selected number on the A side";

    // CSTA monitoring and the switch's own phone types.
    service("2001", SDAL::SDAL_SVC_CSTA, "1,1,2", false);
    // Both records are data without an assignment, and 2001 still counts as monitored, so this
    // question does not depend on the assignment. 2001 has 1 in the second field, 2002 has 0.
    service("2002", SDAL::SDAL_SVC_CSTA, "1,0,3", false);
    EXPECT_TRUE(IsCstaMonitored(pub("2001")));
    EXPECT_FALSE(IsCstaMonitored(pub("2002")));
    EXPECT_FALSE(IsCstaMonitored(pub("2009")));
}

// The called party's serial ringing is asked by both sides of a call: the
// data layer once per call and number; the next call reads it again.
TEST_F(CstaSubscriberQueriesTest, SerialRingingIsAskedOncePerCall)
{
    service("2101", SDAL::SDAL_SVC_SRS, "1");
    EXPECT_TRUE(DnIsSrsEnabled(pub("2101")));
    // The data now says 0, but the answer kept for this call and number is still the earlier one.
    service("2101", SDAL::SDAL_SVC_SRS, "0");
    EXPECT_TRUE(DnIsSrsEnabled(pub("2101"))) << "the call's answer";
    EXPECT_FALSE(DnIsSrsEnabled(pub("2102"))) << "another number is asked";
    // Forgets the call's own answer. The one kept from call to call is not taken either, as the
    // second seed moved the stamp it was stored under, so "0" is read.
    CstaDropCallLocal(UceCurrCtxname);
    EXPECT_FALSE(DnIsSrsEnabled(pub("2101"))) << "the next call sees the change";
}

// The block's phone type counts only while the own party has no OND. With one, the OND's data
// overrides it both ways: type 0 with OND 2001 is accepted, type 1 with OND 2002 is not.
TEST_F(CstaSubscriberQueriesTest, OwnPhoneTypeAndMobileClient)
{
    service("2001", SDAL::SDAL_SVC_CSTA, "1,0,1", false);
    service("2002", SDAL::SDAL_SVC_CSTA, "1,0,3", false);
    service("3000", SVC_ONS_MOBILE_WIFI_SERVICE, "3999", false);
    struct sCase
    {
        int32_t side;
        int32_t phoneType;
        const char* ond;  // of the own party; null: none
        bool own;
    } cases[] = {
        {0, 1, nullptr, true},
        {0, 3, nullptr, false},
        {1, 2, nullptr, true},
        {0, 0, "2001", true},    // the OND's CSTA data names type 1
        {0, 1, "2002", false},   // the OND's type decides
        {0, 0, "2009", false},   // OND without CSTA data
        {0, 0, "3999", true},    // the party's own mobile client, no data read
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.phoneType << " " << (c.ond ? c.ond : "-"));
        // Moved before device() is called, which writes through this pointer; the own party is the
        // A party on side 0 and the B party on side 1.
        g_pCstaSvcCtx = &svc_data->m_side[c.side];
        g_pCstaSvcCtx->m_localSide = c.side;
        g_pCstaSvcCtx->m_phoneType = c.phoneType;
        sCstaDeviceInfo& own = device(c.side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY, "3000");
        if (c.ond)
            setOnd(own.OND, c.ond, false);
        EXPECT_EQ(isCstaBrandelPhoneType(), c.own);
    }
    EXPECT_TRUE(IsOnsAssociatedWithYrvoDn(pub("3000")));
    EXPECT_FALSE(IsOnsAssociatedWithYrvoDn(pub("3001")));
}

TEST_F(CstaSubscriberQueriesTest, BusinessGroups)
{
    subscriberInGroup("4001", "7");
    subscriberInGroup("4002", "7");
    subscriberInGroup("4003", "8");
    subscriberInGroup("4004", "0");
    EXPECT_TRUE(CstaAreBothDNsInSameBg("4001", "4002"));
    EXPECT_FALSE(CstaAreBothDNsInSameBg("4001", "4003"));
    EXPECT_FALSE(CstaAreBothDNsInSameBg("4009", "4002")) << "calling number without group";
    // The same number on both sides has equal groups, so only a separate check for group 0 can
    // make this false.
    EXPECT_FALSE(CstaAreBothDNsInSameBg("4004", "4004")) << "group 0 is none";
    EXPECT_FALSE(CstaAreBothDNsInSameBg("4001", "4009"));
    EXPECT_FALSE(CstaAreBothDNsInSameBg("4001", std::string(42, '4').c_str()));
}

// A transferred-to OND bound to another ONS than the side's destination
// becomes the side's ONS-device text, which the call keeps beside its
// record until it ends.
TEST_F(CstaSubscriberQueriesTest, OndBoundToAnotherOns)
{
    SSAL::sOneNumberSvc row;
    std::strcpy(row.m_ond, "sip:5551@example.com");
    std::strcpy(row.m_ons, "3000");
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(row), SSAL::SSAL_OK);
    sCstaDeviceInfo& to = device(CSTA_TRANSFERRED_TO, "5551");
    setOnd(to.OND, "5551@example.com", true);
    std::strcpy(to.OND.m_ondFQN, "4915551");

    // The row binds the OND to 3000. Destination 3000 is therefore no different ONS and leaves no
    // text; 3100 below is one.
    g_pCstaSvcCtx->m_remoteAddr.setDest("3000");
    EXPECT_FALSE(CstaCheckIfOndBoundToDiffOns());
    EXPECT_STREQ(CstaGetOnsDeviceText(0), "");
    g_pCstaSvcCtx->m_remoteAddr.setDest("3100");
    std::strcpy(to.OND.m_ondFQN, "");
    EXPECT_TRUE(CstaCheckIfOndBoundToDiffOns()) << "the row key drops sip:";
    setOnd(to.OND, "7777", false);
    EXPECT_FALSE(CstaCheckIfOndBoundToDiffOns()) << "no row";

    EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5551@example.com"), SSAL::SSAL_OK);
    // The second removal finds nothing, which shows that the first, using the key without the
    // scheme, took out the row written with it.
    EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5551@example.com"),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
}

TEST_F(CstaSubscriberQueriesTest, OnsDeviceTextIsKeptPerSide)
{
    // 34 characters go in; each side has room for 33 bytes, so 32 remain with the terminator.
    CstaSetOnsDeviceText(1, "4915551234567890123456789012345678");
    EXPECT_STREQ(CstaGetOnsDeviceText(1), "49155512345678901234567890123456") << "cut to 32 characters";
    EXPECT_STREQ(CstaGetOnsDeviceText(0), "");
    // There are two sides, 0 and 1; another index is answered with an empty text.
    EXPECT_STREQ(CstaGetOnsDeviceText(5), "");
    // This was the last thing the entry held: no pending list, no buffered responses and no text
    // on the other side, so the entry itself goes.
    CstaSetOnsDeviceText(1, "");
    EXPECT_EQ(CstaFindCallLocal(UceCurrCtxname), nullptr) << "an empty entry is dropped";
}

TEST_F(CstaSubscriberQueriesTest, StationRestrictions)
{
    // The match is the second number of the list, so a search that stops at the first would fail;
    // "300" below is a prefix of both and must not match.
    service("3000", SVC_STATION_RESTRICTION_SERVICE, "3002,3001", false);
    cMsgSubDn ons{"3000"};
    sUceDisplayInfo ond;
    ond.init();
    ond.m_number.m_numInfo.m_number.setDn("3001");
    EXPECT_TRUE(CstaCheckOnsStationRestrToOnd(ons, ond));
    ond.m_number.m_numInfo.m_number.setDn("300");
    EXPECT_FALSE(CstaCheckOnsStationRestrToOnd(ons, ond)) << "whole numbers only";
    ond.m_number.m_numInfo.m_number.setDn("3001");
    EXPECT_FALSE(CstaCheckOnsStationRestrToOnd(cMsgSubDn{"3100"}, ond));
}

// Handover auto-answer, flags and call data.
TEST_F(CstaSubscriberQueriesTest, CallPredicates)
{
    service("3000", SVC_ONS_MOBILE_WIFI_SERVICE, "3999", false);
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // This flag is enough by itself: no ONS or OND address has been set yet.
    side.m_flags = CSTA_HANDOVER_TO_ONS;
    EXPECT_TRUE(CstaHandoverCheckAutoAnswerAllowed());
    side.m_flags = 0;
    side.m_remoteAddr.setOnsOnd("3000", "3999");
    EXPECT_FALSE(CstaHandoverCheckAutoAnswerAllowed()) << "no handover flag";
    // A handover to an OND also looks at the address pair: 3999 passes as the mobile client seeded
    // for 3000, while 4917001 passes only once it is the virtual desk's number.
    side.m_flags2 = CSTA2_HANDOVER_TO_OND;
    EXPECT_TRUE(CstaHandoverCheckAutoAnswerAllowed());
    side.m_remoteAddr.setOnsOnd("3000", "4917001");
    EXPECT_FALSE(CstaHandoverCheckAutoAnswerAllowed());
    std::strcpy(g_pCstaSvcCommonCtx->m_yrvoVirtualDeskFqn, "4917001");
    EXPECT_TRUE(CstaHandoverCheckAutoAnswerAllowed()) << "the virtual desk";

    // Serial ringing: a buffered SETUP of a member list, or the indication.
    EXPECT_FALSE(IsMemberInSRorSRSCall());
    m_ctx->setStatusIndication3(0x10);
    EXPECT_TRUE(IsMemberInSRorSRSCall());

    // The type is set for side 1 only, so side 0 shows that the sides are kept apart.
    m_ctx->setLegSignalingManagerType(1, UCE_SIP_SM);
    EXPECT_TRUE(isSIPEndpoint(1));
    EXPECT_FALSE(isSIPEndpoint(0));

    EXPECT_FALSE(CstaIsESRToOND());
    EXPECT_FALSE(CstaCheckPICForSameSide(nullptr, 0));

    XLA::XlaTransReplyMsg reply;
    // A reply without routes names no such destination; the single route added below is enough to
    // change the answer.
    EXPECT_FALSE(destinationIsMLHGorVM(reply));
    XLA::XlaEndpointRoute vm;
    vm.m_epKind = 2;
    vm.m_epAttributes[0] = 0x20;
    ASSERT_TRUE(reply.m_routeList.addRoute(&vm, sizeof vm));
    EXPECT_TRUE(destinationIsMLHGorVM(reply));
}
