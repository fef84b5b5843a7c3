// Checks of a DEFLECT request's destination over seeded translation data:
// the plain and one-number forms, the system's restrictions, the parties of
// the call and the deflects taken while offered.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "CstaCallStore.h"
#include "CstaDeflect.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTestCallAccess.h"
#include "DalDb.h"
#include "SdalSvcData.h"
#include "SvcReachRules.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// 2001 calls 2002 (the deflecting B side). 2003 is a plain target, 2004 is
// reached only while registered (it has no contact), 84xx is voice mail,
// 16xx the remote call-forwarding service, 17xx the emergency service, 19xx
// another service. 3000 is a one-number-service number with its desk device
// 3001; 3998 its mobile client.
const char* const kDeflectSeed = R"(endpoint 1 8 auth=1 public=2001 sub=2001
alias 2001 1
subscriber 2001 2001
endpoint 2 8 auth=1 public=2002 sub=2002
alias 2002 2
subscriber 2002 2002
endpoint 3 8
alias 2003 3
endpoint 4 8 attrs=0x1000
alias 2004 4
endpoint 5 8
alias 3000 5
endpoint 6 8
alias 3001 6
endpoint 7 8 attrs=0x1000
alias 3002 7
endpoint 8 2 attrs=0x20
alias 2008 8
code 0 2 endpoint 0 4 4
code 0 3 endpoint 0 4 4
code 0 84 service 84 4 4
code 0 16 service 48 4 4
code 0 17 service 139 4 4
code 0 19 service 77 4 4
)";

// ASSERT_EQ returns from this helper only, so a failed seed is reported as fatal while the calling
// test runs on. The tests rely on a second seed for the same number and service replacing the
// first: Verdicts seeds the restriction of 3000 anew for each row.
void seedServiceData(const char* dn, int32_t id, const char* data)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData(dn, id, data), SDAL::SDAL_OK);
}

// Call access with fixed answers except for the priority, which a test sets through m_priority
// while the object stays installed.
class cPrecedenceAccess final : public cSvcCallAccess
{
public:
    int32_t legKind(int32_t) const override { return 0; }
    bool setSynchronizationData(const sSynchronizationData&, int32_t) override { return false; }
    void saveMediaTraits(int32_t, uint32_t, uint8_t) override {}
    int raise(void*, int32_t, int32_t, const void*, uint32_t) override { return -1; }
    cServicesContext* servicesContext() override { return &m_services; }
    int32_t resourcePriority() override { return m_priority; }

    cServicesContext m_services;
    // With the target 2008 the table expects a refusal at priority 3 and acceptance at 0; -1 is
    // used where priority plays no part.
    int32_t m_priority = -1;
};

// The checks work on global pointers, so SetUp builds a whole call for each test: fresh databases,
// a zeroed service block, an engine context and the call access. TearDown detaches the globals
// before the members they point to are destroyed.
class CstaDeflectDestinationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("cstadeflect_");
        // The seeding call takes no database path, so both paths have to be set before it.
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        DAL::dalSetDbPath(m_dir + "/node.db");
        const std::string path = m_dir + "/seed.txt";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the seeding reads it.
        std::ofstream(path) << kDeflectSeed;
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(path, error), 0) << error;
        // Clears what an earlier test left in the global block, so flags and m_forwardCount start
        // at 0.
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        // Index 1 is the B side; m_localSide below has to name the same side. The device() calls
        // further down write through this pointer and so must follow it.
        g_pCstaSvcCtx = &svc_data->m_side[1];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        g_pCstaSvcCtx->m_localSide = 1;
        // A state other than offered, so deflects are not counted unless a test changes it.
        g_pCstaSvcCtx->m_currentState = CSTA_DELIVERED;
        device(CSTA_A_PARTY, "2001");
        device(CSTA_B_PARTY, "2002");
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
        svcUtility::installCallAccess(&m_access);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of the fixture and must be gone before the
        // fixture is.
        svcUtility::installCallAccess(nullptr);
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
    // Rebuilds the role's entry from nothing, so a one-number device set earlier does not survive,
    // and returns it for further changes.
    static sCstaDeviceInfo& device(int32_t role, const char* dn)
    {
        sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[role];
        d.init();
        d.infoAvailability = 1;
        d.deviceID.setDn(dn);
        return d;
    }
    // Runs the check; the cause, or -1 when the check refused without one.
    bool check(eCstaResult& result, int32_t& cause)
    {
        sUceDisplayInfo dest;
        dest.init();
        XLA::XlaTransReplyMsg reply;
        // Preset to the opposite of the usual outcome: a false afterwards proves that the check
        // wrote the flag, also when it refused.
        m_ondIsHome = true;
        return CstaCheckDeflectDestination(dest, result, cause, reply, m_ondIsHome);
    }

    std::string m_dir;
    std::unique_ptr<cUceRWCallContext> m_ctx;
    cPrecedenceAccess m_access;
    bool m_ondIsHome = false;
};

// One row of the verdict table. A plain destination takes precedence over the pair, and a row with
// neither leaves the address blank.
struct sCase
{
    const char* name;
    const char* dest;   // plain destination; null: none stored
    const char* ons;    // with `ond`: a one-number pair
    const char* ond;
    uint64_t flags2;
    int32_t priority;
    bool accepted;
    eCstaResult result;
    int32_t cause;
};
}  // namespace

TEST_F(CstaDeflectDestinationTest, Verdicts)
{
    // Stays in force for the whole table. It refuses 1901 as a plain destination with cause 104,
    // yet the pair 3000/1901 is accepted, because for a pair the restrictions of the ONS count and
    // not those of 2002.
    seedServiceData("2002", SVC_CALL_RESTRICTION_SERVICE, "19");
    const sCase cases[] = {
        {"blank destination", nullptr, nullptr, nullptr, 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
        {"plain, accepted", "2003", nullptr, nullptr, 0, -1, true, CSTA_RESULT_ACCEPTED, 2},
        {"untranslatable", "5999", nullptr, nullptr, 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
        {"unregistered while static routing", "2004", nullptr, nullptr, CSTA2_YRVO_STATIC_ROUTING, -1, true,
         CSTA_RESULT_ACCEPTED, 18},
        {"unregistered, checked on", "2004", nullptr, nullptr, 0, -1, true, CSTA_RESULT_ACCEPTED, 2},
        {"restricted for the B party", "1901", nullptr, nullptr, 0, -1, false, CSTA_RESULT_REJECTED, 104},
        {"precedence to voice mail", "2008", nullptr, nullptr, 0, 3, false, CSTA_RESULT_REJECTED, 104},
        {"voice mail without precedence", "2008", nullptr, nullptr, 0, 0, true, CSTA_RESULT_ACCEPTED, 2},
        {"the called party", "2002", nullptr, nullptr, 0, -1, false, CSTA_RESULT_INVALID_DEVICE_IDENTIFIER, 6},
        {"the calling party", "2001", nullptr, nullptr, 0, -1, false, CSTA_RESULT_INVALID_DEVICE_IDENTIFIER, 6},
        {"a party while static routing", "2001", nullptr, nullptr, CSTA2_YRVO_STATIC_ROUTING, -1, true,
         CSTA_RESULT_ACCEPTED, 2},
        {"OND accepted", nullptr, "3000", "2003", 0, -1, true, CSTA_RESULT_ACCEPTED, 2},
        {"OND untranslatable", nullptr, "3000", "5999", 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
        {"OND is the emergency service", nullptr, "3000", "1701", 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
        {"OND is remote call forwarding", nullptr, "3000", "1601", 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
        {"OND is another service", nullptr, "3000", "1901", 0, -1, true, CSTA_RESULT_ACCEPTED, 2},
        {"OND restricted for the ONS", nullptr, "3000", "2003", 0, -1, false, CSTA_RESULT_REJECTED, 104},
        {"OND unregistered, not monitored", nullptr, "3000", "3002", 0, -1, false, CSTA_RESULT_INVALIDDESTINATION, 16},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        // The rows share one side block; without this the first row would not be blank by
        // construction and a later row could keep parts of the previous address.
        side.m_remoteAddr.init();
        if (c.dest)
            side.m_remoteAddr.setDest(c.dest);
        else if (c.ons)
            side.m_remoteAddr.setOnsOnd(c.ons, c.ond);
        side.m_flags2 = c.flags2;
        m_access.m_priority = c.priority;
        // The ONS 3000 may not reach 2003 (only in its own case).
        seedServiceData("3000", SVC_CALL_RESTRICTION_SERVICE, std::strcmp(c.name, "OND restricted for the ONS") == 0 ? "2003" : "");
        // No row expects cause -1, so a check that returned without setting a cause would fail
        // even where the preset result happens to match.
        eCstaResult result = CSTA_RESULT_REJECTED;
        int32_t cause = -1;
        EXPECT_EQ(check(result, cause), c.accepted);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(cause, c.cause);
        EXPECT_FALSE(m_ondIsHome);
    }
}

// The one-number service deflected to itself: converted into an accept
// while offered, accepted unchecked otherwise; an OND that is the ONS's
// home number is translated as such.
TEST_F(CstaDeflectDestinationTest, OneNumberServiceToItself)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_remoteAddr.setOnsOnd("3000", "3000");
    device(CSTA_B_PARTY, "3000");
    side.m_currentState = CSTA_B_OFFERED;
    eCstaResult result;
    int32_t cause;
    // Cause 23 together with the home flag tells this refusal from that of an ordinary party of
    // the call, which has the same result but cause 6 and a cleared flag.
    EXPECT_FALSE(check(result, cause));
    EXPECT_EQ(result, CSTA_RESULT_INVALID_DEVICE_IDENTIFIER);
    EXPECT_EQ(cause, 23);
    EXPECT_TRUE(m_ondIsHome);
    EXPECT_EQ(g_pCstaSvcCommonCtx->m_forwardCount, 0) << "not counted";

    side.m_currentState = CSTA_DELIVERED;
    EXPECT_TRUE(check(result, cause)) << "the called party, but validated";
    EXPECT_EQ(cause, 2);
    // The accepted check has also filled the new-destination role, here with the ONS number
    // itself.
    EXPECT_EQ(std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "3000");
}

TEST_F(CstaDeflectDestinationTest, DeflectsWhileOfferedAreCounted)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_currentState = CSTA_B_OFFERED;
    side.m_remoteAddr.setDest("2003");
    eCstaResult result;
    int32_t cause;
    // Each accepted check adds one to the count in the common block, which SetUp left at 0, so the
    // loop ends exactly at the limit.
    for (int i = 0; i < CSTA_MAX_OFFERED_DEFLECTS; ++i)
        ASSERT_TRUE(check(result, cause)) << i;
    EXPECT_EQ(g_pCstaSvcCommonCtx->m_forwardCount, CSTA_MAX_OFFERED_DEFLECTS);
    EXPECT_FALSE(check(result, cause));
    EXPECT_EQ(result, CSTA_RESULT_REJECTED);
    // The same cause as for a party of the call; the result, rejected instead of invalid device
    // identifier, tells the two apart.
    EXPECT_EQ(cause, 6);
    EXPECT_EQ(g_pCstaSvcCommonCtx->m_forwardCount, CSTA_MAX_OFFERED_DEFLECTS) << "a refusal is not counted";
    side.m_currentState = CSTA_DELIVERED;
    EXPECT_TRUE(check(result, cause)) << "counted only while offered";
}

TEST_F(CstaDeflectDestinationTest, NewDestinationAgainstTheParties)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // Zeroes the whole OND before the copy, so it is in number form and carries no FQN.
    auto setOnd = [](sCstaDeviceInfo& d, const char* ond) {
        std::memset(&d.OND, 0, sizeof d.OND);
        std::strcpy(d.OND.m_address, ond);
    };
    EXPECT_FALSE(CstaValidateNewDestination("2001"));
    EXPECT_FALSE(CstaValidateNewDestination("2002"));
    EXPECT_TRUE(CstaValidateNewDestination("2003"));
    // While a transfer or handover runs the calling party may be the target.
    for (auto [flags, flags2] : {std::pair<uint64_t, uint64_t>{CSTA_BLIND_TRANSFER_IN_PROGRESS, 0},
                                 {CSTA_RING_TRANSFER_IN_PROGRESS, 0},
                                 {0, CSTA2_SEAMLESS_HANDOVER}})
    {
        // Assigned, not added, so each flag has to lift the refusal of the calling party by
        // itself.
        side.m_flags = flags;
        side.m_flags2 = flags2;
        EXPECT_TRUE(CstaValidateNewDestination("2001"));
        EXPECT_FALSE(CstaValidateNewDestination("2002"));
    }
    // A flag left from the loop would still exempt the calling party and hide the refusal of 7001
    // below.
    side.m_flags = side.m_flags2 = 0;
    // With a one-number device the party's OND counts, not its number.
    setOnd(side.m_device[CSTA_A_PARTY], "7001");
    setOnd(side.m_device[CSTA_B_PARTY], "7002");
    EXPECT_TRUE(CstaValidateNewDestination("2001"));
    EXPECT_FALSE(CstaValidateNewDestination("7001"));
    EXPECT_FALSE(CstaValidateNewDestination("7002"));
    EXPECT_FALSE(CstaValidateNewDestination("2002")) << "the called party's number always";
    // Static routing lifts even the refusal of the called party's own number, which the one-number
    // device did not.
    side.m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
    EXPECT_TRUE(CstaValidateNewDestination("2002"));
}

// The translation accepts an unregistered target only in the two
// one-number cases.
TEST_F(CstaDeflectDestinationTest, UnregisteredTargets)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sUceGenericAddressElement address;
    sUceDisplayInfo display;
    XLA::XlaTransReplyMsg reply;
    bool unregistered = false;
    address.init();
    // The address is what gets translated; m_remoteAddr tells whether it was named plainly or as
    // the OND of a pair. The same 3002 is therefore accepted first and refused below.
    address.set("3002");
    side.m_remoteAddr.setDest("3002");
    EXPECT_TRUE(CstaTranslateDeflectDest(address, display, unregistered, reply));
    EXPECT_TRUE(unregistered) << "an ONS named plainly";

    side.m_remoteAddr.setOnsOnd("3000", "3002");
    device(CSTA_B_PARTY, "3000");
    // Has to be reset by hand, as the function sets the flag but does not take it back.
    unregistered = false;
    EXPECT_FALSE(CstaTranslateDeflectDest(address, display, unregistered, reply));
    // A desk device alone is not enough; the CSTA service data seeded next completes the
    // condition.
    seedServiceData("3000", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3001");
    EXPECT_FALSE(CstaTranslateDeflectDest(address, display, unregistered, reply)) << "active, not monitored";
    seedServiceData("3000", SDAL::SDAL_SVC_CSTA, "1,1,0");
    EXPECT_TRUE(CstaTranslateDeflectDest(address, display, unregistered, reply));
    EXPECT_TRUE(unregistered);
    seedServiceData("3000", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3001|1|1|0");
    EXPECT_FALSE(CstaTranslateDeflectDest(address, display, unregistered, reply)) << "not inbound-outbound";
    EXPECT_TRUE(unregistered) << "never cleared";

    // In the deflect check an unregistered OND is accepted before the
    // restriction check.
    seedServiceData("3000", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "3001");
    // This restriction would give cause 104 if it were looked at first; cause 18 shows that the
    // unregistered OND was accepted before it. Verdicts refuses the same pair with cause 16,
    // having seeded neither desk device nor CSTA data.
    seedServiceData("3000", SVC_CALL_RESTRICTION_SERVICE, "3002");
    eCstaResult result;
    int32_t cause;
    EXPECT_TRUE(check(result, cause));
    EXPECT_EQ(cause, 18);

    // Without an ONS or a reply the answer is "not restricted", although the seeded restriction
    // matches, as the last call shows.
    EXPECT_FALSE(CstaIsDestinationRestricted(nullptr, &reply, "3002"));
    EXPECT_FALSE(CstaIsDestinationRestricted("3000", nullptr, "3002"));
    EXPECT_TRUE(CstaIsDestinationRestricted("3000", &reply, "3002"));
}

// A B side routed to a hunt-group agent may not deflect to voice mail, in
// either form; other B sides may.
TEST_F(CstaDeflectDestinationTest, AgentsVoiceMail)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    eCstaResult result;
    int32_t cause;
    for (bool agent : {false, true})
    {
        SCOPED_TRACE(agent);
        // Hides the fixture's device() inside the loop.
        sAssociatedDevice device;
        device.init();
        // Type 2 marks the agent; type 5 is a device that must not trigger the refusal. The second
        // pass overwrites the device of the first on call side 1.
        device.m_type = agent ? 2 : 5;
        m_ctx->setAssociatedDevice(device, 1);
        side.m_remoteAddr.setDest("8401");
        EXPECT_EQ(check(result, cause), !agent);
        EXPECT_EQ(cause, agent ? 104 : 2);
        // The pair form must give the same verdict, although the ONS 3000 has no restriction
        // seeded in this test.
        side.m_remoteAddr.setOnsOnd("3000", "8401");
        EXPECT_EQ(check(result, cause), !agent);
        EXPECT_EQ(cause, agent ? 104 : 2);
    }
}
