// The supported-tag map: tags outside the map, restrictions by kind of
// device, and the switch-wide question.
#include "CstaTagSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr eSignallingType ALL[] = {SIG_TYPE_SIP, SIG_TYPE_MGCP, SIG_TYPE_MLHG, SIG_TYPE_OTHER,
                                   static_cast<eSignallingType>(7)};
}

TEST(CstaTagSupport, RestrictionsByKindOfDevice)
{
    const CstaTagSupport& map = CstaTagSupport::getInstance();
    const struct
    {
        uint32_t tag;
        bool sip, mgcp, pilot, other;
    } cases[] = {
        {22, false, false, false, false},   // not in the map
        {31, false, false, false, false},
        {26, false, true, true, true},      // not for SIP devices
        {1875, false, true, true, true},
        {70, true, true, false, true},      // not for pilots
        {1909, true, true, false, true},
        {33, true, false, false, true},     // not for MGCP devices or pilots
        {2172, true, false, false, true},
        {1905, true, true, true, true},     // its only entry says pilots may
        {1725, true, true, true, true},     // an ordinary entry
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(map.isTagSupported(c.tag, SIG_TYPE_SIP), c.sip) << c.tag;
        EXPECT_EQ(map.isTagSupported(c.tag, SIG_TYPE_MGCP), c.mgcp) << c.tag;
        EXPECT_EQ(map.isTagSupported(c.tag, SIG_TYPE_MLHG), c.pilot) << c.tag;
        EXPECT_EQ(map.isTagSupported(c.tag, SIG_TYPE_OTHER), c.other) << c.tag;
        // The first form asks only whether the tag is in the map.
        EXPECT_EQ(map.isTagSupported(c.tag), c.other) << c.tag;
    }
}

TEST(CstaTagSupport, TheSwitchWideQuestionAndUnknownKindsFollowTheMap)
{
    const CstaTagSupport& map = CstaTagSupport::getInstance();
    int inMap = 0;
    for (uint32_t tag = 0; tag < 4000; ++tag)
    {
        if (map.isTagSupported(tag))
            ++inMap;
        EXPECT_EQ(map.isTagSupported(tag, SIG_TYPE_OTHER), map.isTagSupported(tag)) << tag;
        EXPECT_EQ(map.isTagSupported(tag, static_cast<eSignallingType>(7)), map.isTagSupported(tag)) << tag;
    }
    EXPECT_EQ(inMap, 327);
    for (eSignallingType type : ALL)
        EXPECT_FALSE(map.isTagSupported(0xFFFFFFFFu, type));
    EXPECT_EQ(&map, &CstaTagSupport::getInstance());
}
