// A subscriber named by its business-group extension and its group's name,
// on both engines.
#include "RssBusinessGroup.h"
#include "RssSubscriber.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Each look-up crosses two seeded sets: subscribers carry their group's index as text, while the
// caller gives the group's name, so "north" has to lead to "3" before extension "100" can pick
// 30100. The helper stores one id as both subscriber id and number, then adds the extension under
// that id. The look-up on an empty node has to run before any seeding.
void subscriber(int index, const char* id, const char* bg, const char* ext)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "%s", id);
    std::snprintf(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN, "%s", id);
    std::snprintf(rec.m_BusinessGroupId, sizeof rec.m_BusinessGroupId, "%s", bg);
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber(id, true, ext), RSS::RSS_OK);
}

class RssSubscriberByExt : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(RssSubscriberByExt);
} // namespace

TEST_P(RssSubscriberByExt, TheExtensionNamesOneSubscriberInsideItsGroup)
{
    RSS::SubscriberSvc rec;
    // A node without subscriber data has nobody to find.
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberFromExt("100", "north", rec), RSS::RSS_NO_SUCH_SUBSCRIBER);
    ASSERT_EQ(RSS::rssSeedBusinessGroup(3, "north"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedBusinessGroup(4, "south"), RSS::RSS_OK);
    subscriber(1, "30100", "3", "100");
    subscriber(2, "40100", "4", "100");
    subscriber(3, "50100", "", "100");   // in no group
    subscriber(4, "30200", "3", "");     // no extension
    // Two rows guard against loose matches: "200" must not find 30200 by its last digits, and an
    // empty extension is refused although 30200 in north has none. Likewise an empty group name is
    // refused rather than finding 50100.
    const struct
    {
        const char* ext;
        const char* group;
        int rc;
        const char* id;
    } cases[] = {
        {"100", "north", RSS::RSS_OK, "30100"},
        {"100", "south", RSS::RSS_OK, "40100"},
        {"100", "west", RSS::RSS_NO_SUCH_SUBSCRIBER, ""},
        {"200", "north", RSS::RSS_NO_SUCH_SUBSCRIBER, ""},
        {"", "north", RSS::RSS_BAD_ARGUMENT, ""},
        {"100", "", RSS::RSS_BAD_ARGUMENT, ""},
    };
    for (const auto& c : cases)
    {
        // A fresh record each turn keeps an id found earlier from showing up in a failed case,
        // which expects an empty one.
        RSS::SubscriberSvc found;
        EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberFromExt(c.ext, c.group, found), c.rc)
            << c.ext << " " << c.group;
        EXPECT_STREQ(found.m_SubscriberID, c.id) << c.ext << " " << c.group;
        if (c.rc == RSS::RSS_OK)
        {
            EXPECT_STREQ(found.m_BusinessGroupId, c.group[0] == 'n' ? "3" : "4");
        }
    }
    // This many digits leave no room for the terminating null in a buffer of that size.
    const std::string longExt(RSS::RSS_SUBSCRIBER_ID_SIZE, '1');
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberFromExt(longExt.c_str(), "north", rec), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubscriberFromExt(nullptr, "north", rec), RSS::RSS_BAD_ARGUMENT);
}
