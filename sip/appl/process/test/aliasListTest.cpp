// The texts of an endpoint search record: each set text reads back as it was
// given, short or long, replaced by a text of either length or by a text of
// the record itself.
#include "aliasList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kShort = "2001@127.0.0.1";
const std::string kFits(aliasList::INLINE_TEXT - 1, 'f');  // the longest kept in the record
const std::string kLong(aliasList::INLINE_TEXT, 'l');      // the shortest kept on the heap

TEST(AliasList, EachTextReadsBackWhateverItReplaced)
{
    const std::string* const texts[] = {&kShort, &kFits, &kLong};
    for (const std::string* first : texts)
        for (const std::string* second : texts)
        {
            aliasList list;
            ASSERT_TRUE(list.setAlias(2, first->c_str()));
            EXPECT_EQ(list.alias(2), *first);
            ASSERT_TRUE(list.setAlias(2, second->c_str()));
            EXPECT_EQ(list.alias(2), *second) << first->size() << " then " << second->size();
            EXPECT_EQ(list.alias(1), nullptr);
        }
}

TEST(AliasList, ATextOfTheRecordItselfIsCopiedBeforeItsPlaceIsReused)
{
    for (const std::string& text : {kShort, kLong})
    {
        aliasList list;
        ASSERT_TRUE(list.setAlias(0, text.c_str()));
        ASSERT_TRUE(list.setAlias(0, list.alias(0)));
        EXPECT_EQ(list.alias(0), text);
        ASSERT_TRUE(list.setAlias(1, list.alias(0)));
        EXPECT_EQ(list.alias(1), text);
        // The tail of its own text: the copy overlaps what it replaces.
        ASSERT_TRUE(list.setAlias(0, list.alias(0) + 3));
        EXPECT_EQ(list.alias(0), text.substr(3));
    }
}

TEST(AliasList, OutOfRangeOrMissingTextsAreRefused)
{
    aliasList list;
    EXPECT_FALSE(list.setAlias(-1, "a"));
    EXPECT_FALSE(list.setAlias(aliasList::MAX_ALIASES, "a"));
    EXPECT_FALSE(list.setAlias(0, nullptr));
    EXPECT_EQ(list.alias(aliasList::MAX_ALIASES), nullptr);
    EXPECT_EQ(list.alias(0), nullptr);
}
} // namespace
