// The keyset and line-appearance checks against the subscriber data of a
// temporary node database.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "FsnStaticFeature.h"
#include "RssKeysetInfo.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "UceCstaDevice.h"
#include "VytTestDirs.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace csta_keyset_test
{
// 4100 a keyset (index 1) with the appearance of line 4200, private;
// 4200 an ordinary subscriber (index 2); 4300 a phantom line (index 3) with
// no keyset information; a 41-character id that is a keyset under its
// first 41 characters (index 4).
const std::string LONG_ID = std::string(41, '7');

class CstaKeysetChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("csta_keyset");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        CstaVytData::ReadAll();
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::xlaSetDbPath(dir + "/xla.db");
        CstaCacheServiceId::get_instance().reset();
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "4100"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(2, "4200"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(3, "4300"), RSS::RSS_OK);
        RSS::SubscriberSvc longId;
        longId.m_SubscriberIndex = 4;
        std::strcpy(longId.m_SubscriberID, LONG_ID.c_str());
        std::strcpy(longId.m_SubscriberDN, "4400");
        std::strcpy(longId.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(longId), RSS::RSS_OK);
        for (const RSS::KeysetProfile& p : {RSS::KeysetProfile{1, 1, 0}, RSS::KeysetProfile{3, 0, 1},
                                            RSS::KeysetProfile{4, 1, 0}})
            ASSERT_EQ(RSS::rssSeedKeysetProfile(p), RSS::RSS_OK);
        RSS::KeysetInfo info;
        info.m_profileId = 1;
        info.m_privateLine = 1;
        ASSERT_EQ(RSS::rssSeedKeysetInfo(info), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedKeysetLine(1, "4200", 2, 5), RSS::RSS_OK);
    }
    void TearDown() override { CstaCacheServiceId::get_instance().reset(); }
};

sCstaDeviceInfo device(const char* dn, const char* keyId)
{
    sCstaDeviceInfo d;
    d.init();
    d.deviceID.setDn(dn);
    std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", keyId);
    return d;
}

// As the main loop keeps it: read once per device, kept from one message to
// the next, and a new keyset profile seen from the next message on.
TEST_F(CstaKeysetChecks, KeptKeysetAnswerFollowsTheData)
{
    auto& cache = CstaCacheSubscriberFlags::get_instance();
    cache.enable(true);
    EXPECT_TRUE(isKeyset("4100"));
    EXPECT_FALSE(isKeyset("4200"));
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{2, 1, 0}), RSS::RSS_OK);
    EXPECT_FALSE(isKeyset("4200")) << "within a message the first answer stands";
    cache.reset();
    EXPECT_TRUE(isKeyset("4200")) << "the next message sees the new profile";
    EXPECT_TRUE(isKeyset("4100"));
    EXPECT_TRUE(isKeyset((LONG_ID + "12").c_str())) << "kept under the id cut to the key's length";
    cache.enable(false);
}

// As the main loop resets them, with the paths of the data stamp fixed and
// the node database's generation the stamp took just before: the subscriber
// flags and the application settings stand within a message and a change
// of the node database is seen from the next message on.
TEST_F(CstaKeysetChecks, KeptAnswersFollowTheNodeGenerationOfTheDataStamp)
{
    auto& flags = CstaCacheSubscriberFlags::get_instance();
    auto& apps = CstaCacheCstaAppData::get_instance();
    flags.enable(true);
    apps.keep(true);
    CstaDataStamp::fixPaths(true);
    const auto nextMessage = [&] {
        CstaDataStamp::refresh();
        flags.resetAt(CstaDataStamp::current().node);
        apps.resetAt(CstaDataStamp::current().node);
    };
    nextMessage();
    EXPECT_TRUE(isKeyset("4100"));
    EXPECT_FALSE(isKeyset("4200"));
    nextMessage();
    EXPECT_FALSE(isKeyset("4200")) << "kept from one message to the next";
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{2, 1, 0}), RSS::RSS_OK);
    EXPECT_FALSE(isKeyset("4200")) << "within a message the first answer stands";
    nextMessage();
    EXPECT_TRUE(isKeyset("4200")) << "the next message sees the new profile";
    CstaDataStamp::fixPaths(false);
    apps.keep(false);
    flags.enable(false);
}

// The phantom-line answer as the main loop keeps it: the first answer
// stands within a message, a changed profile shows from the next one on,
// either way.
TEST_F(CstaKeysetChecks, KeptPhantomLineAnswerFollowsTheData)
{
    auto& cache = CstaCacheSubscriberFlags::get_instance();
    cache.enable(true);
    EXPECT_TRUE(CstaDevicePhantomLine("4300"));
    EXPECT_FALSE(CstaDevicePhantomLine("4200"));
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{2, 0, 1}), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{3, 0, 0}), RSS::RSS_OK);
    EXPECT_FALSE(CstaDevicePhantomLine("4200")) << "within a message the first answer stands";
    EXPECT_TRUE(CstaDevicePhantomLine("4300"));
    cache.reset();
    EXPECT_TRUE(CstaDevicePhantomLine("4200")) << "the next message sees the new profile";
    EXPECT_FALSE(CstaDevicePhantomLine("4300")) << "and the phantom mark taken away";
    EXPECT_FALSE(CstaDevicePhantomLine(""));
    cache.enable(false);
    // Not kept: each question reads the data.
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{2, 0, 0}), RSS::RSS_OK);
    EXPECT_FALSE(CstaDevicePhantomLine("4200"));
}

TEST_F(CstaKeysetChecks, KeysetsArePhonesProvisionedAsKeysets)
{
    EXPECT_TRUE(isKeyset("4100"));
    EXPECT_TRUE(isKeyset("4300")); // a phantom line is shown on keysets
    EXPECT_FALSE(isKeyset("4200"));
    EXPECT_FALSE(isKeyset("4999"));
    EXPECT_FALSE(isKeyset(""));
    EXPECT_FALSE(isKeyset(nullptr));
    // Only the first 41 characters are the key.
    EXPECT_TRUE(isKeyset((LONG_ID + "12").c_str()));

    EXPECT_TRUE(isOfferedKeyset(device("4100", "")));
    EXPECT_FALSE(isOfferedKeyset(device("4200", "")));
    EXPECT_FALSE(isOfferedKeyset(device("", "4100")));
}

TEST_F(CstaKeysetChecks, ModesOfALineAppearancePassThrough)
{
    int mode1 = -1, mode2 = -1;
    EXPECT_TRUE(getKeysetModes("4100", "4200", mode1, mode2));
    EXPECT_EQ(mode1, 2);
    EXPECT_EQ(mode2, 5);
    // No appearance: false, and the values are as the look-up wrote them.
    mode1 = mode2 = -1;
    EXPECT_FALSE(getKeysetModes("4100", "4300", mode1, mode2));
    EXPECT_EQ(mode1, 0);
    EXPECT_EQ(mode2, 0);
    // No keyset subscriber: the values are left alone.
    mode1 = mode2 = -1;
    EXPECT_FALSE(getKeysetModes("4999", "4200", mode1, mode2));
    EXPECT_EQ(mode1, -1);
}

TEST_F(CstaKeysetChecks, AnsweringOnAnotherLinesKey)
{
    EXPECT_TRUE(isAnsweringKeyset(device("4100", "4200")));
    EXPECT_TRUE(isAnsweringKeyset(device("4100", "42-00"))); // the key id as its service id
    EXPECT_FALSE(isAnsweringKeyset(device("4100", "4100")));
    EXPECT_FALSE(isAnsweringKeyset(device("4100", "")));
    EXPECT_FALSE(isAnsweringKeyset(device("", "4200")));
}

TEST_F(CstaKeysetChecks, SharedAppearanceAndSameKeyset)
{
    const struct
    {
        const char* device;
        const char* keyId;
        bool shared;
        bool same;
    } cases[] = {
        {"4100", "4200", true, false}, {"4100", "4100", false, true}, {"", "4100", false, false},
        {"4100", "", false, false},    {"", "", false, false},         {nullptr, "4100", false, false},
        {"4100", nullptr, false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(is_keyset_shared_appearance(c.device, c.keyId), c.shared) << (c.device ? c.device : "null");
        EXPECT_EQ(is_keyset_same_device(c.device, c.keyId), c.same) << (c.device ? c.device : "null");
    }
}

TEST_F(CstaKeysetChecks, InactiveLineAppearanceConnections)
{
    const struct
    {
        int32_t state;
        bool keyId;
        int32_t flags;
        int32_t flags2;
        bool inactive;
    } cases[] = {
        {CSTA_QUEUED, true, CCFLAG_NOT_FOR_SBA, 0, true},
        {CSTA_QUEUED, true, 0, 0, false},
        {CSTA_HOLD, true, 0, 0, true},
        {CSTA_HOLD, true, 0, CCFLAG2_HOLDING_CTX, false},
        {CSTA_HOLDONHELD, true, 0, 0, true},
        {CSTA_CONNECTED, true, CCFLAG_NOT_FOR_SBA, 0, false},
        {CSTA_ALERTING, true, CCFLAG_NOT_FOR_SBA, 0, false},
        {CSTA_HELDCONNECTED, true, 0, 0, false},
        {CSTA_QUEUED, false, CCFLAG_NOT_FOR_SBA, 0, false},
        {CSTA_HOLD, false, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        cCstaCallContext ctx;
        ctx.m_connectionState = c.state;
        std::strcpy(ctx.m_keyId, c.keyId ? "4200" : "");
        ctx.m_flags = c.flags;
        ctx.m_flags2 = c.flags2;
        EXPECT_EQ(is_sba_connection_inactive_mode(&ctx), c.inactive) << c.state << " " << c.keyId;
    }
    EXPECT_FALSE(is_sba_connection_inactive_mode(nullptr));
}

TEST_F(CstaKeysetChecks, PrivacyAndPhantomLines)
{
    EXPECT_TRUE(hasKeysetPrivacy("4100"));
    // A subscriber without keyset information has no privacy (although a
    // default keyset record would be private).
    EXPECT_FALSE(hasKeysetPrivacy("4300"));
    EXPECT_FALSE(hasKeysetPrivacy("4200"));
    EXPECT_FALSE(hasKeysetPrivacy("4999"));

    EXPECT_TRUE(CstaDevicePhantomLine("4300"));
    EXPECT_FALSE(CstaDevicePhantomLine("4100"));
    EXPECT_FALSE(CstaDevicePhantomLine("4200"));
    EXPECT_FALSE(CstaDevicePhantomLine(""));
}

TEST_F(CstaKeysetChecks, LargeConferenceNeedsThePhoneAndTheLine)
{
    FSNAPI::staticFeatPres lc;
    lc.hasLC = true;
    FSNAPI::staticFeatPres none;
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("4100", lc), FSNAPI::FSN_OK);
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("4200", lc), FSNAPI::FSN_OK);
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("4300", none), FSNAPI::FSN_OK);
    EXPECT_TRUE(isLCallowedForKeysetAppearance("4100", "42-00"));
    EXPECT_FALSE(isLCallowedForKeysetAppearance("4100", "4300")); // the line does not present it
    EXPECT_FALSE(isLCallowedForKeysetAppearance("4300", "4200")); // the phone does not
    EXPECT_FALSE(isLCallowedForKeysetAppearance("4100", "4999")); // no presentation of the line
    EXPECT_FALSE(isLCallowedForKeysetAppearance("4999", "4200"));
}
} // namespace csta_keyset_test
