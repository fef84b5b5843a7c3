// A device's static feature presentation on both engines of the node
// connection: missing until seeded, read as seeded, seeded again replaced
// (and the read that answered before answers the new one).
#include "FsnStaticFeature.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

namespace
{
using namespace FSNAPI;

class FsnStaticFeatureTest : public daltest::cNodeEngineTest
{
};

TEST_P(FsnStaticFeatureTest, APresentationIsReadAsSeededAndReplacedWhenSeededAgain)
{
    staticFeatPres p;
    p.phoneType = 5;
    EXPECT_EQ(FsnStaticFeature::getStaticFeaturePresentation("3001", p), FSN_NOT_FOUND);
    EXPECT_EQ(p.phoneType, 0) << "cleared when not found";
    EXPECT_EQ(FsnStaticFeature::getStaticFeaturePresentation("", p), FSN_BAD_ARGUMENT);
    EXPECT_EQ(FsnStaticFeature::getStaticFeaturePresentation(nullptr, p), FSN_BAD_ARGUMENT);
    EXPECT_EQ(fsnSeedStaticFeature("", p), FSN_BAD_ARGUMENT);

    const staticFeatPres seeded[] = {{7, 2, true, false}, {8, 3, false, true}};
    for (const staticFeatPres& s : seeded)
    {
        SCOPED_TRACE(s.phoneType);
        ASSERT_EQ(fsnSeedStaticFeature("3001", s), FSN_OK);
        staticFeatPres got;
        ASSERT_EQ(FsnStaticFeature::getStaticFeaturePresentation("3001", got), FSN_OK);
        EXPECT_EQ(got.phoneType, s.phoneType);
        EXPECT_EQ(got.deviceType, s.deviceType);
        EXPECT_EQ(got.hasLC, s.hasLC);
        EXPECT_EQ(got.hasXfer, s.hasXfer);
    }
    EXPECT_EQ(FsnStaticFeature::getStaticFeaturePresentation("3002", p), FSN_NOT_FOUND);
}
} // namespace

DAL_ON_BOTH_ENGINES(FsnStaticFeatureTest);
