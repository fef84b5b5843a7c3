// Comma-separated configuration lists (build, search, delete) and the small text helpers:
// punctuation trimming, '#' escaping with its cut rules, bounded character search, bounded copies (as
// snprintf writes them), process-thread index.
#include "sipCmnGeneric.h"
#include "sipCmnVytComSepList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using tList = std::list<std::string>;

TEST(ComSepList, BuildsUniqueLowerCaseWordsInOrder)
{
    // In the first row the empty word between the two commas is dropped and the second "iphone" is
    // a duplicate once lower-cased, which leaves two entries. Blanks are not trimmed, and a value
    // made up of commas alone is kept whole as one word.
    struct sCase
    {
        std::string value;
        tList expected;
    };
    const sCase cases[] = {
        {"Iphone,Android,,iphone", {"iphone", "android"}},
        {" Iphone,Android", {" iphone", "android"}},
        {",,,", {",,,"}},
        {",a,", {"a"}},
        {"ONE", {"one"}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        tList l;
        // A copy, because the build lower-cases the text it is given and the table is const.
        std::string v = c.value;
        createListFrVytComSepList(v, l);
        EXPECT_EQ(l, c.expected) << c.value;
        // The cast is needed because isupper is undefined for negative char values.
        for (char ch : v)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << "value lower-cased in place";
    }
    // Appends to what is there, still without duplicates.
    tList l{"android"};
    // "ANDROID" must be lower-cased before it is compared, or it would be added next to the
    // existing "android".
    std::string v = "ANDROID,Nokia";
    createListFrVytComSepList(v, l);
    EXPECT_EQ(l, (tList{"android", "nokia"}));
}

TEST(ComSepList, SearchAddDelete)
{
    tList l;
    std::string v = "android,iphone";
    createListFrVytComSepList(v, l);
    // The search lower-cases the caller's text in place and then looks for each entry as a part of
    // it, so a caller that still needs the original spelling must keep a copy.
    std::string ua = "Mozilla/5.0 (Linux; ANDROID 14)";
    EXPECT_TRUE(searchList(ua, l));
    EXPECT_EQ(ua, "mozilla/5.0 (linux; android 14)");
    std::string other = "Desk phone";
    EXPECT_FALSE(searchList(other, l));

    char word[] = "BlackBerry";
    addToList(word, l);
    // The second call must change nothing: the word is stored in lower case and once.
    addToList(word, l);
    EXPECT_EQ(l, (tList{"android", "iphone", "blackberry"}));
    deleteListEntry("IPHONE", l);
    EXPECT_EQ(l, (tList{"android", "blackberry"}));
    printList(l);
    deleteListTable(l);
    EXPECT_TRUE(l.empty());
    std::string any = "x";
    EXPECT_FALSE(searchList(any, l));
    l.push_back("");  // an empty entry occurs in every text
    EXPECT_TRUE(searchList(any, l));
}

TEST(TextHelpers, TrimItAllForms)
{
    // The three forms of trimIt must agree on each row. Brackets and hyphens go, blanks stay, and
    // a plus survives just as the first character and when keepPlus is set: "++1" gives "+1" and
    // "12+34" gives "1234".
    struct sCase
    {
        const char* text;
        bool keepPlus;
        const char* expected;
    };
    const sCase cases[] = {
        {"+1 (555) 123-4567", true, "+1 555 1234567"},
        {"+1 (555) 123-4567", false, "1 555 1234567"},
        {"12+34", true, "1234"},
        {"++1", true, "+1"},
        {"", true, ""},
    };
    for (const auto& c : cases)
    {
        // Starts with old content to show that the result is replaced and not appended to.
        std::string result = "old";
        EXPECT_EQ(trimIt(std::string(c.text), result, c.keepPlus), c.expected) << c.text;
        char inPlace[64];
        std::strcpy(inPlace, c.text);
        trimIt(inPlace, c.keepPlus);
        EXPECT_STREQ(inPlace, c.expected) << c.text;
        char out[64];
        EXPECT_EQ(trimIt(out, c.text, c.keepPlus), 0);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    std::string longText(600, '7');
    std::string result;
    // The result is limited to 511 characters, so the 600 digits lose their last 89.
    EXPECT_EQ(trimIt(longText, result, false).size(), 511u);
}

TEST(TextHelpers, FindCharInString)
{
    const char* t = "ab#cd";
    EXPECT_EQ(findCharInString(t, '#', 5), t + 2);
    // The '#' is at index 2, and a length of 2 covers just indexes 0 and 1.
    EXPECT_EQ(findCharInString(t, '#', 2), nullptr);
    EXPECT_EQ(findCharInString(t, '#', 0), nullptr);
    EXPECT_EQ(findCharInString(t, '#', -1), nullptr);
    EXPECT_EQ(findCharInString(t, 'z', 100), nullptr);  // stops at the NUL
    EXPECT_EQ(findCharInString(nullptr, 'a', 3), nullptr);
}

TEST(TextHelpers, EscapeHashWithinSize)
{
    // The size counts the NUL, and an escape is written whole or not at all. "12#34" needs 2 + 3 +
    // 1 = 6 bytes to get as far as "12%23"; with 5 the copy stops at "12" and does not go on with
    // "34", although that would fit.
    struct sCase
    {
        const char* text;
        int length;
        int size;
        const char* expected;
    };
    const sCase cases[] = {
        {"12#34", 5, 10, "12%2334"}, {"12#34", 5, 5, "12"},   {"12#34", 5, 6, "12%23"},
        {"12#34", 5, 7, "12%233"},   {"12345", 5, 3, "12"},   {"12#34", 2, 10, "12"},
        {"##", 2, 7, "%23%23"},      {"12#34", 5, 1, ""},     {"ab", 10, 10, "ab"},
    };
    for (const auto& c : cases)
    {
        // Must stay larger than the largest size in the table, 10, because the check below reads
        // the byte at index size.
        char out[16];
        std::memset(out, 'X', sizeof(out));
        const int n = setCharArrayWithEscCode(out, c.size, c.text, c.length);
        EXPECT_STREQ(out, c.expected) << c.text << " into " << c.size;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        EXPECT_EQ(out[c.size], 'X') << "nothing written past size";
    }
    EXPECT_EQ(setCharArrayWithEscCode(nullptr, 5, "a", 1), 0);
}

// The copies stand in for snprintf "%s" and "%.*s": the same bytes up to
// and with the NUL, for texts shorter, as long as and longer than the room,
// with a NUL inside, and an empty one.
TEST(TextHelpers, BoundedCopiesWriteWhatSnprintfWrites)
{
    // The last two views need explicit lengths; built from the literal alone they would end at the
    // inner NUL.
    const std::string_view texts[] = {"", "a", "abcdef", "abcdefg", "abcdefgh", "abcdefghijklmnop",
                                      std::string_view("ab\0cdefgh", 9), std::string_view("\0xyz", 4)};
    for (const std::string_view text : texts)
        for (const int size : {1, 2, 7, 8, 9, 32})
        {
            const std::string label = std::string(text) + " in " + std::to_string(size);
            char want[40];
            char got[40];
            // Both buffers get the same filling and are compared over all 40 bytes, so a copy that
            // pads with zeros or writes past its NUL fails too. The largest size, 32, leaves bytes
            // behind it to show this.
            std::memset(want, 'x', sizeof want);
            std::memset(got, 'x', sizeof got);
            std::snprintf(want, static_cast<std::size_t>(size), "%.*s", static_cast<int>(text.size()), text.data());
            sipCopyView(got, size, text);
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << "view " << label;

            // Cuts the view at its first NUL, since sipCopyText takes a NUL-terminated text and
            // not a length.
            const std::string whole(text.data(), strnlen(text.data(), text.size()));
            std::memset(want, 'x', sizeof want);
            std::memset(got, 'x', sizeof got);
            std::snprintf(want, static_cast<std::size_t>(size), "%s", whole.c_str());
            sipCopyText(got, size, whole.c_str());
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << "text " << label;
        }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    sipCopyView(untouched, 0, "abc");
    sipCopyView(nullptr, 4, "abc");
    EXPECT_EQ(untouched[0], 'x');
}

TEST(TextHelpers, SelfThreadIdxOfProcessThreads)
{
    const int self = static_cast<int>(sip_pthread_self());
    // Ids below the first process thread give -1. If this thread had id 7, the first would be 8,
    // and the ids 8, 9 and 10 would give 0, 1 and 0 with two queues.
    gFirstProcessThreadId = self + 1;  // this thread plays the parse thread
    gMaxProcessQueues = 2;
    EXPECT_EQ(sipGetSelfThreadIdx(), -1);
    // Three process threads registered one after the other, all kept alive
    // (a finished thread's id may be reused).
    std::promise<void> release;
    std::shared_future<void> done = release.get_future().share();
    std::vector<std::thread> threads;
    std::vector<int> idx;
    for (int i = 0; i < 3; ++i)
    {
        std::promise<int> got;
        std::future<int> f = got.get_future();
        threads.emplace_back([&got, done] {
            got.set_value(sipGetSelfThreadIdx());
            done.wait();
        });
        // Waits for the index before the next thread starts, so the threads register in loop order
        // and the expected list is fixed.
        idx.push_back(f.get());
    }
    // Has to come before the joins, because each thread waits for it and would otherwise never
    // end.
    release.set_value();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 0}));
    gMaxProcessQueues = 0;
    EXPECT_EQ(sipGetSelfThreadIdx(), -1);
}
